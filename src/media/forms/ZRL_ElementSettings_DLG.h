#pragma once

// The settings dialog of one media element: every setting the element offers
// (switches, ranged numbers, choices, flag sets and texts) with its current
// value. OK stores the values that differ from the element's defaults for
// its factory (the computer-wide settings every later element of that
// factory gets) and sets them on the element shown.

#include "media/ZRL_ElementSettings.h"
#include "ui/forms/Standard_DLG.h"

#include <QMap>

class QFormLayout;

namespace marlith {

class TForm_ZRL_ElementSettingsDLG : public TForm_StandardDLG {
    Q_OBJECT
public:
    explicit TForm_ZRL_ElementSettingsDLG(QWidget* Owner = nullptr);
    ~TForm_ZRL_ElementSettingsDLG() override;

    // Shows the dialog modally for the element, owned by Owner's window;
    // true when it was left with OK (the values are then stored). False at
    // once for no element or one without settings.
    static bool Execute(const gst::TElementPtr& Element, QWidget* Owner);

    // Fills the dialog with the element's offered settings.
    void SetElement(const gst::TElementPtr& Element);
    const gst::TElementPtr& Element() const { return FElement; }
    // The edit of a property ("Edit_" + name); nullptr when not offered.
    QWidget* PropertyEdit(const QString& Name) const { return FEdits.value(Name); }
    // The values the edits hold, by property name.
    TZRL_ElementPropertyValues EditedValues() const;
    // Stores the values the operator changed for the element's factory
    // (one set back to its default is dropped) and sets them on the
    // element.
    void StoreEditedValues();

private:
    QWidget* CreateEdit(const gst::TElementPropertyInfo& Property, QWidget* Parent);
    QString EditValue(const QString& Name) const;

    gst::TElementPtr FElement;
    std::vector<gst::TElementPropertyInfo> FProperties;
    QMap<QString, QWidget*> FEdits;
    TZRL_ElementPropertyValues FShownValues;
    QFormLayout* FForm = nullptr;
    QWidget* FFormPanel = nullptr;
};

} // namespace marlith
