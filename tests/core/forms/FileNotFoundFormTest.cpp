#include "core/FileNotFound_DLG.h"
#include "core/forms/Form_FileNotFoundDLG.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace marlith;

TEST(FileNotFoundForm, ButtonsFollowTheNameAndTheLoad) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("here.png"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    bool loading = false;
    TFileNotFoundDLG dlg;
    TFileNotFoundHooks hooks;
    hooks.IsProjectLoading = [&] { return loading; };
    dlg.SetHooks(hooks);
    TForm_FileNotFoundDLG form(dlg, nullptr);
    EXPECT_GE(form.width(), 500);

    struct Case {
        QString Name;
        bool Loading;
        bool OK;
        bool All;
    } cases[] = {
        {existing, false, true, false},
        {dir.filePath(QStringLiteral("gone.png")), false, false, false},
        {dir.filePath(QStringLiteral("gone.png")), true, false, true},
        {existing, true, true, true},
    };
    for (const Case& c : cases) {
        loading = c.Loading;
        form.Edit_FileName->setText(c.Name);
        form.CheckEnabledButtons();
        EXPECT_EQ(form.Button_OK->isEnabled(), c.OK) << c.Name.toStdString();
        EXPECT_EQ(form.Button_CANCEL_All->isEnabled(), c.All) << c.Loading;
    }

    // "... All" remembers the ending; showing it with nothing loading forgets it.
    loading = true;
    QString name = dir.filePath(QStringLiteral("gone.png"));
    dlg.Execute(name, nullptr, false, false, false, true, false); // sets the current ending
    form.Button_CANCEL_All->click();
    EXPECT_TRUE(dlg.Canceled_All());
    EXPECT_EQ(form.ModalResult(), FileNotFound_mrCancel);
    loading = false;
    form.CheckEnabledButtons();
    EXPECT_FALSE(dlg.Canceled_All());

    // OK is taken only for an existing name.
    form.SetModalResult(0);
    form.Edit_FileName->setText(dir.filePath(QStringLiteral("gone.png")));
    form.Button_OKClick();
    EXPECT_EQ(form.ModalResult(), 0);
    form.Edit_FileName->setText(existing);
    form.Button_OK->click();
    EXPECT_EQ(form.ModalResult(), FileNotFound_mrOK);
}
