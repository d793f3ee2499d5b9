#include "media/forms/ZRL_ElementSettings_DLG.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

namespace marlith {

namespace {

// Flag sets show one box per flag; the box carries the flag's nick.
constexpr const char* FlagNickProperty = "flagNick";
constexpr const char* ChoiceNickProperty = "choiceNick";

bool FitsInt(double Min, double Max) {
    return Min >= double(std::numeric_limits<int>::min()) && Max <= double(std::numeric_limits<int>::max());
}

QString RangeText(const gst::TElementPropertyInfo& P) {
    return QStringLiteral("%1 .. %2")
        .arg(QString::number(P.Minimum, 'g', 10), QString::number(P.Maximum, 'g', 10));
}

} // namespace

TForm_ZRL_ElementSettingsDLG::TForm_ZRL_ElementSettingsDLG(QWidget* Owner)
    : TForm_StandardDLG(QStringLiteral("Form_ZRL_ElementSettingsDLG"), Owner) {
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(Panel_All_Settings);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* scroll = new QScrollArea(Panel_All_Settings);
    scroll->setObjectName(QStringLiteral("ScrollBox_Settings"));
    scroll->setWidgetResizable(true);
    FFormPanel = new QWidget(scroll);
    FForm = new QFormLayout(FFormPanel);
    scroll->setWidget(FFormPanel);
    layout->addWidget(scroll);
    resize(460, 420);
}

TForm_ZRL_ElementSettingsDLG::~TForm_ZRL_ElementSettingsDLG() = default;

QWidget* TForm_ZRL_ElementSettingsDLG::CreateEdit(const gst::TElementPropertyInfo& P, QWidget* Parent) {
    QWidget* edit = nullptr;
    switch (P.Kind) {
    case gst::TPropertyKind::Boolean: {
        auto* box = new QCheckBox(Parent);
        box->setChecked(P.Value == QLatin1String("true"));
        edit = box;
        break;
    }
    case gst::TPropertyKind::Integer:
        if (FitsInt(P.Minimum, P.Maximum)) {
            auto* spin = new QSpinBox(Parent);
            spin->setRange(int(P.Minimum), int(P.Maximum));
            spin->setValue(P.Value.toInt());
            edit = spin;
        } else {
            auto* spin = new QDoubleSpinBox(Parent);
            spin->setDecimals(0);
            spin->setRange(P.Minimum, P.Maximum);
            spin->setValue(P.Value.toDouble());
            edit = spin;
        }
        edit->setToolTip(RangeText(P));
        break;
    case gst::TPropertyKind::Float: {
        auto* spin = new QDoubleSpinBox(Parent);
        spin->setDecimals(6);
        spin->setRange(P.Minimum, P.Maximum);
        spin->setValue(P.Value.toDouble());
        spin->setToolTip(RangeText(P));
        edit = spin;
        break;
    }
    case gst::TPropertyKind::Enum: {
        auto* list = new QComboBox(Parent);
        for (const gst::TPropertyChoice& c : P.Choices)
            list->addItem(c.Descr.isEmpty() ? c.Nick
                                            : c.Nick + QStringLiteral(" (") + c.Descr + QLatin1Char(')'),
                          c.Nick);
        list->setCurrentIndex(std::max(0, list->findData(P.Value)));
        list->setProperty(ChoiceNickProperty, true);
        edit = list;
        break;
    }
    case gst::TPropertyKind::Flags: {
        auto* panel = new QWidget(Parent);
        auto* rows = new QVBoxLayout(panel);
        rows->setContentsMargins(0, 0, 0, 0);
        const QStringList set = P.Value.split(QLatin1Char('+'), Qt::SkipEmptyParts);
        for (const gst::TPropertyChoice& c : P.Choices) {
            auto* box = new QCheckBox(c.Nick, panel);
            box->setObjectName(QStringLiteral("Flag_") + c.Nick);
            box->setProperty(FlagNickProperty, c.Nick);
            box->setToolTip(c.Descr);
            box->setChecked(set.contains(c.Nick));
            rows->addWidget(box);
        }
        edit = panel;
        break;
    }
    case gst::TPropertyKind::String: {
        auto* line = new QLineEdit(P.Value, Parent);
        edit = line;
        break;
    }
    case gst::TPropertyKind::Other:
        break;
    }
    if (edit) {
        edit->setObjectName(QStringLiteral("Edit_") + P.Name);
        if (edit->toolTip().isEmpty())
            edit->setToolTip(P.Blurb);
        else
            edit->setToolTip(P.Blurb + QStringLiteral(" [") + edit->toolTip() + QLatin1Char(']'));
    }
    return edit;
}

void TForm_ZRL_ElementSettingsDLG::SetElement(const gst::TElementPtr& Element) {
    FElement = Element;
    FProperties.clear();
    FEdits.clear();
    while (FForm->rowCount() > 0)
        FForm->removeRow(0);
    if (!Element)
        return;
    setWindowTitle(Element->FactoryName());
    for (gst::TElementPropertyInfo& p : gst::ElementProperties(Element)) {
        if (!TZRL_ElementSettings::IsOfferedProperty(p))
            continue;
        QWidget* edit = CreateEdit(p, FFormPanel);
        if (!edit)
            continue;
        FEdits.insert(p.Name, edit);
        FForm->addRow(p.Name, edit);
        FProperties.push_back(std::move(p));
    }
    FShownValues = EditedValues();
}

QString TForm_ZRL_ElementSettingsDLG::EditValue(const QString& Name) const {
    QWidget* edit = FEdits.value(Name);
    if (auto* box = qobject_cast<QCheckBox*>(edit))
        return box->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    if (auto* spin = qobject_cast<QSpinBox*>(edit))
        return QString::number(spin->value());
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(edit))
        return spin->decimals() == 0 ? QString::number(qint64(spin->value()))
                                     : QString::number(spin->value(), 'g', 17);
    if (auto* list = qobject_cast<QComboBox*>(edit))
        return list->currentData().toString();
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        return line->text();
    if (edit) {
        QStringList set;
        for (QCheckBox* box : edit->findChildren<QCheckBox*>())
            if (box->isChecked())
                set << box->property(FlagNickProperty).toString();
        return set.join(QLatin1Char('+'));
    }
    return QString();
}

TZRL_ElementPropertyValues TForm_ZRL_ElementSettingsDLG::EditedValues() const {
    TZRL_ElementPropertyValues values;
    for (const gst::TElementPropertyInfo& p : FProperties)
        values.insert(p.Name, EditValue(p.Name));
    return values;
}

void TForm_ZRL_ElementSettingsDLG::StoreEditedValues() {
    if (!FElement)
        return;
    // Only what the operator changed is taken: an edit may show a value in
    // a coarser form than the element holds, and that must not be stored.
    // A value set back to the element's default is no setting any more.
    const QString factory = FElement->FactoryName();
    TZRL_ElementPropertyValues stored = GlobalElementSettings().FactorySettings(factory);
    const TZRL_ElementPropertyValues edited = EditedValues();
    for (const gst::TElementPropertyInfo& p : FProperties) {
        const QString v = edited.value(p.Name);
        if (v == FShownValues.value(p.Name))
            continue;
        if (v == p.DefaultValue)
            stored.remove(p.Name);
        else
            stored.insert(p.Name, v);
        gst::SetElementProperty(FElement, p.Name, v);
    }
    GlobalElementSettings().StoreFactorySettings(factory, stored);
}

bool TForm_ZRL_ElementSettingsDLG::Execute(const gst::TElementPtr& Element, QWidget* Owner) {
    if (!Element || !TZRL_ElementSettings::HasOfferedProperties(Element))
        return false;
    TForm_ZRL_ElementSettingsDLG dialog(Owner ? Owner->window() : nullptr);
    dialog.SetElement(Element);
    if (dialog.ShowModal() != mrOk)
        return false;
    dialog.StoreEditedValues();
    return true;
}

} // namespace marlith

#include "moc_ZRL_ElementSettings_DLG.cpp"
