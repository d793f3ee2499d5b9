#pragma once

// Answers the program's message boxes as they show, one after the other, as
// an operator at the program would: a test that works the program picks
// each box's button and reads afterwards what was asked.

#include "ui/forms/KTRDialogMessage.h"

#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

namespace marlith::test {

// A box of the program's message box as it showed: its caption, text and
// the answer it gives when nobody answers.
struct TShownBox {
    QString Caption;
    QString Text;
    int Unattended = 0;
};

// Answer picks the button of each box (by the box seen; nullptr leaves it
// to its time-out); Shown gets them all.
class TBoxAnswers {
public:
    using TAnswer = std::function<QPushButton*(TFormKTRDialogWithTimeOut&, const TShownBox&)>;
    explicit TBoxAnswers(TAnswer Answer) : FAnswer(std::move(Answer)) {
        QObject::connect(&FPoll, &QTimer::timeout, [this] {
            TFormKTRDialogWithTimeOut* box = TKTRDialogWithTimeOut::ActiveBox();
            // A new box may take the memory of the one before: each is
            // marked once it was answered.
            if (!box || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            const TShownBox seen{box->windowTitle(), box->Label_MessageText->text(), box->QuitAnswer()};
            Shown.push_back(seen);
            if (QPushButton* b = FAnswer(*box, seen))
                b->click();
        });
        FPoll.start(10);
    }
    // The first box of that caption, if one showed.
    const TShownBox* Find(const QString& Caption) const {
        for (const TShownBox& b : Shown)
            if (b.Caption == Caption)
                return &b;
        return nullptr;
    }
    // Whether a box showed whose caption or text holds Part.
    bool Saw(const QString& Part) const {
        for (const TShownBox& b : Shown)
            if (b.Caption.contains(Part) || b.Text.contains(Part))
                return true;
        return false;
    }
    // The captions, and the texts, of the boxes in order.
    QStringList Captions() const {
        QStringList captions;
        for (const TShownBox& b : Shown)
            captions << b.Caption;
        return captions;
    }
    QStringList Texts() const {
        QStringList texts;
        for (const TShownBox& b : Shown)
            texts << b.Text;
        return texts;
    }
    // The boxes as "caption|text" lines, for a failure's message.
    QString ShownText() const {
        QString text;
        for (const TShownBox& b : Shown)
            text += b.Caption + QLatin1Char('|') + b.Text + QLatin1Char('\n');
        return text;
    }
    std::vector<TShownBox> Shown;

private:
    TAnswer FAnswer;
    QTimer FPoll;
};

} // namespace marlith::test
