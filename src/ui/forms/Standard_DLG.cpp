#include "ui/forms/Standard_DLG.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlith {

TForm_StandardDLG::TForm_StandardDLG(const QString& Name, QWidget* Owner) : TFormKTRDialog(Name, Owner) {
    setWindowTitle(QStringLiteral("Form_Standard Dialog"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel_All_Settings = new QWidget(central);
    Panel_All_Settings->setObjectName(QStringLiteral("Panel_All_Settings"));
    Panel_BottomButtons = new QWidget(central);
    Panel_BottomButtons->setObjectName(QStringLiteral("Panel_BottomButtons"));
    Panel_BottomButtons->setFixedHeight(29);
    auto* row = new QHBoxLayout(Panel_BottomButtons);
    row->setContentsMargins(2, 2, 2, 2);
    row->addStretch(1);
    Button_OK = new QPushButton(QStringLiteral("OK"), Panel_BottomButtons);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_CANCEL = new QPushButton(QStringLiteral("CANCEL"), Panel_BottomButtons);
    Button_CANCEL->setObjectName(QStringLiteral("Button_CANCEL"));
    row->addWidget(Button_OK);
    row->addWidget(Button_CANCEL);
    layout->addWidget(Panel_All_Settings, 1);
    layout->addWidget(Panel_BottomButtons);
    setCentralWidget(central);
    connect(Button_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(Button_CANCEL, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    resize(250, 67 + 29);
    PlaceUnderCursor(QCursor::pos(), CurrentMonitors());
}

TForm_StandardDLG::~TForm_StandardDLG() = default;

void TForm_StandardDLG::PlaceUnderCursor(const QPoint& Cursor, const TMonitorList& Monitors) {
    setGeometry(QRect(PlaceStandardDialog(size(), Cursor, Monitors), size()));
}

void TForm_StandardDLG::keyPressEvent(QKeyEvent* Event) {
    // "OK" is the default button.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
        Event->modifiers() == Qt::NoModifier) {
        SetModalResult(mrOk);
        return;
    }
    TFormKTRDialog::keyPressEvent(Event);
}

} // namespace marlith

#include "moc_Standard_DLG.cpp"
