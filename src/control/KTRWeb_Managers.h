#pragma once

// The two structured texts the web server publishes: the web commands (what
// a browser may do with each object of the show, keyed by object ID) and the
// web control states (the state each channel of the control track's state
// markers shows at the play position). Both are flat markup of this program's
// own making (tags with single-quoted values), not XML documents. IDs,
// comments and media types are HTML-escaped; commands texts stay the markup
// their authors wrote.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

class TGlobalMediaManager;

// What the managers ask of the web server that owns them.
class TKTRWebManagersOwner {
public:
    virtual ~TKTRWebManagersOwner() = default;
    // Raises the web commands' change tag (any thread).
    virtual void KTRWebCommands_LastChangedTag_INC() = 0;
    virtual void WebServerLog(const QString& Text) = 0;
    // The program is closing: additions are ignored.
    virtual bool KTRWebClosing() const { return false; }
};

// The web data one object device reports.
struct TKTRWebObjectData {
    bool InList = false;
    QString ID;
    QString MediaType;
    QString Commands;
    QString Comment;
};
// The object devices' reports in device order (installed by the scene
// manager; missing: no devices).
using TKTRWebObjectDevicesSource = std::function<std::vector<TKTRWebObjectData>()>;

// Escapes & < > " and ' for a value inside the web texts.
QString KTRWebEscape(const QString& Text);

class TKTRWebCommand {
public:
    QString Comment_Object;
    QString Comment_Dataset;
    QString ID;
    QString Commands;
    QString MediaType;
    // Empty while the commands are empty.
    QString SendString() const;
    bool SameAs(const TKTRWebCommand& Other) const {
        return Comment_Object == Other.Comment_Object && Comment_Dataset == Other.Comment_Dataset &&
               ID == Other.ID && Commands == Other.Commands && MediaType == Other.MediaType;
    }
};

class TKTRWebCommands_Manager {
public:
    explicit TKTRWebCommands_Manager(TKTRWebManagersOwner* Owner);
    ~TKTRWebCommands_Manager();
    TKTRWebCommands_Manager(const TKTRWebCommands_Manager&) = delete;
    TKTRWebCommands_Manager& operator=(const TKTRWebCommands_Manager&) = delete;

    // The list's lock (re-entrant); the interactivity settings hold it
    // around a whole update of an object.
    void Access_Enter() { FAccess_CS.lock(); }
    void Access_Leave() { FAccess_CS.unlock(); }

    int AddOrUpdateCommandsForObjectByID(const QString& aID, const QString& aCommands, const QString& aComment);
    int AddOrUpdateObjectByID(const QString& aID, const QString& aMediaType, const QString& aCommands,
                              const QString& aComment);
    bool RemoveCommandByID(const QString& aID);
    void ClearAllWebCommands();
    QString GetWebCommands();
    void ForceUpdate() {}
    void IdleAction(void* /*Sender*/, int64_t /*IdleTime*/) {}
    void RefreshWebObjectsFromDevices();
    void SetObjectDevicesSource(TKTRWebObjectDevicesSource Source);
    int Count();

private:
    // Case-insensitive key order of the IDs.
    struct TKeyLess {
        bool operator()(const QString& A, const QString& B) const {
            return A.compare(B, Qt::CaseInsensitive) < 0;
        }
    };
    TKTRWebCommand* FindOrAdd(const QString& aID);
    void ApplyCommands(TKTRWebCommand& C, const QString& aCommands);

    TKTRWebManagersOwner* FOwner;
    std::recursive_mutex FAccess_CS;
    std::map<QString, std::unique_ptr<TKTRWebCommand>, TKeyLess> FWebCommands;
    TKTRWebObjectDevicesSource FDevices;
};

class TKTRWebControlStates_Manager {
public:
    // Media: the media manager whose play position and command lists are
    // read (nullptr: the global one).
    explicit TKTRWebControlStates_Manager(TKTRWebManagersOwner* Owner, TGlobalMediaManager* Media = nullptr);

    // Rebuilds the text; true when it differs from the text last reported
    // (compared exactly). Lists that stay locked beyond the lock's wait
    // change nothing.
    bool IdleAction(void* Sender, int64_t IdleTime);
    QString KTRWebControlStates() const { return FKTRWebControlStates; }
    int KTRWebControlStateCount() const { return static_cast<int>(FKTRWebControlStateName.size()); }
    QString KTRWebControlStateName(int Index) const;

private:
    // False when the command lists could not be read (the text is then
    // incomplete).
    bool Build(QString& Text);

    TKTRWebManagersOwner* FOwner;
    TGlobalMediaManager* FMedia;
    QString FKTRWebControlStates;
    QString FKTRWebControlStates_Old;
    std::vector<QString> FKTRWebControlStateName;
};

} // namespace marlith
