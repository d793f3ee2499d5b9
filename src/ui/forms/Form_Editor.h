#pragma once

#include "ui/forms/Form_KTR.h"

#include <functional>

class QMenu;
class QTabWidget;

namespace marlith {

class TForm_Editor;

// One open file of a file editor: a tab page that knows its file name and
// asks the file's owner before it closes.
class TDateiSheet : public QWidget {
    Q_OBJECT
public:
    explicit TDateiSheet(TForm_Editor* Owner);
    ~TDateiSheet() override;

    QString DateiName() const { return FDateiName; }
    virtual void SetDateiName(const QString& Value);
    // Asked before the tab closes (Sender: the editor).
    std::function<void(QObject* Sender, bool& CanClose)> OnCloseQuery;
    void CloseQuery(QObject* Sender, bool& CanClose);

    // -1 keeps the editor from showing the file in its title.
    int Tag = 0;

private:
    TForm_Editor* FOwner;
    QString FDateiName;
};

// The base of the windows that edit files with one tab per open file: tabs
// sorted by caption, a file never open twice, closing asks the file first.
class TForm_Editor : public TFormKTR {
    Q_OBJECT
public:
    TForm_Editor(const QString& Name = QStringLiteral("Form_Editor"), QWidget* Owner = nullptr,
                 Qt::WindowFlags Flags = Qt::Window);
    ~TForm_Editor() override;

    QWidget* Panel_BaseContent = nullptr;
    QWidget* Panel_EditorBase = nullptr;
    QTabWidget* PageControl_Dateien = nullptr;
    QMenu* PopupMenu = nullptr;
    // The caption at creation.
    QString TitelVorspann;
    // May add a text to the title and tab caption.
    std::function<void(QObject* Sender, QString& Text)> OnModifyTitel;

    // Activates the tab of DName (letter case ignored); true when found.
    bool SelectDatei(const QString& DName);
    TDateiSheet* FindDateiSheet(const QString& DName) const;
    bool IsSheet_Open(const QString& DName) const { return FindDateiSheet(DName) != nullptr; }
    // Opens a tab for DName; none when the file is open already (its tab is
    // then active).
    virtual TDateiSheet* Sheet_Open(const QString& DName);
    virtual bool Sheet_Close(const QString& DName);
    virtual bool Close_ActiveSheet();
    virtual bool Close_AllSheets();
    bool Rename_Sheet(const QString& DName, const QString& NewName);
    int DateiSheetCount() const;
    TDateiSheet* DateiSheet(int Index) const;

    // Connects the editing controls to the active file (descendants).
    virtual void Verbinde() {}
    virtual void DisplayTitel(QObject* Sender);
    void PageControl_DateienChange();

    void FormWillBeClosed() override;
    // The caption a file name gets in its tab.
    static QString TabCaptionOf(const QString& DName, const QString& Extra);

protected:
    bool FormCloseQuery() override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    bool CloseSheet(TDateiSheet*& Sheet);
    void SortIntoPlace(TDateiSheet* Sheet);
    void ActivateLastVisibleTab();
    bool FDestroying = false;
};

} // namespace marlith
