/*
 * Sends the commands that change something on the server: delete, move, create folder, rename,
 * lock and unlock. The public methods build a form and a success line and hand both to one of two
 * runners, which check the login, post the form, parse the reply and turn it into a bool. The
 * explorer runner takes its path, time-out and wording from a constant ExplorerCall; the lock
 * runner takes the path and its caller's name as arguments. A refusal by the server leaves its
 * message as the last error, while a Poco exception ends in a log line and false.
 */
#include "core/Constants.h"
#include "shared/connector/ClientSession.h"
#include "shared/connector/HVConnector.h"
#include "shared/connector/Replies.h"

namespace Havena {

using namespace std::chrono_literals;

/// What the explorer calls differ in. All but the path and the time-out concerns the log.
struct ExplorerCall {
    const char* path;
    std::chrono::seconds timeout;
    const char* notAuthenticatedLine;
    const char* refusalPrefix;
    // A function and not a fixed level, because the level may depend on the refusal text. The
    // functions given here capture nothing, so they convert to a plain pointer and the calls can
    // stay constexpr.
    LogLevel (*refusalLevel)(std::string_view message) = [](std::string_view) { return LogLevel::Error; };
    const char* exceptionPrefix = "";
    char beforeBody = ' ';
    // When set, a reply without a usable command record is dumped after the kUnexpectedXml line;
    // otherwise that line is all the log gets.
    bool dumpsOddReply = false;
};

namespace {

constexpr auto kLockTimeout = 90s;
constexpr auto kFolderExistsCode = "KWHV-01449";

constexpr ExplorerCall kDeleteCall{
    .path = kApiAppExplorerDeleteFile,
    .timeout = 120s,
    .notAuthenticatedLine = "Not authenticated. Cannot get delete remote file",
    .refusalPrefix = "deleteRemoteFile: Delete failed. ",
    .exceptionPrefix = "deleteRemoteFile : Caught Exception ",
    .dumpsOddReply = true,
};

constexpr ExplorerCall kRenameOrMoveCall{
    .path = kApiAppExplorerRenameOrMove,
    .timeout = 600s,
    .notAuthenticatedLine = "Not authenticated. Cannot rename or move file",
    .refusalPrefix = "renameOrMoveRemoteFile: Rename or Move failed. ",
    .exceptionPrefix = "renameOrMoveRemoteFile : Caught Exception ",
    .dumpsOddReply = true,
};

LogLevel createFolderRefusalLevel(std::string_view message)
{
    return message.starts_with(kFolderExistsCode) ? LogLevel::Error : LogLevel::Information;
}

constexpr ExplorerCall kCreateFolderCall{
    .path = kApiAppExplorerCreateFolder,
    .timeout = 120s,
    .notAuthenticatedLine = "Not authenticated. Cannot create remote folder",
    .refusalPrefix = "createRemoteFolder: Folder create failed. ",
    .refusalLevel = createFolderRefusalLevel,
    .exceptionPrefix = "createRemoteFolder : Caught Exception ",
};

constexpr ExplorerCall kRenameCall{
    .path = kApiAppExplorerRenameFile,
    .timeout = 7200s,
    .notAuthenticatedLine = "Not authenticated. Cannot rename or move file",
    .refusalPrefix = "Rename Item failed. ",
    .refusalLevel = [](std::string_view) { return LogLevel::Trace; },
    .beforeBody = '\n',
};

} // namespace

bool HVConnector::deleteRemoteFile(const std::string& folder, const std::string& name)
{
    return runExplorerCommand(kDeleteCall, Form{}.encoded("path", folder).encoded("name", name),
                              "Delete of file " + name + " in folder " + folder + " Successful!");
}

bool HVConnector::renameOrMoveRemoteFile(const std::string& fromPath, const std::string& toPath, bool overwrite)
{
    auto form = Form{}.encoded("fromname", fromPath).encoded("toname", toPath);
    // The field is sent as 1 or not at all, so without it the server's own default decides.
    if (overwrite)
        form.number("overwrite", 1);
    return runExplorerCommand(kRenameOrMoveCall, form,
                              "Rename or Move of File " + fromPath + " to " + toPath + " Successful!");
}

bool HVConnector::createRemoteFolder(const std::string& name, const std::string& path, const std::string& date)
{
    return runExplorerCommand(kCreateFolderCall, Form{}.encoded("path", path).encoded("name", name).raw("date", date),
                              "Folder " + name + " in Path " + path + " create Successful!");
}

bool HVConnector::renameRemoteItem(const std::string& folder, const std::string& name, const std::string& newName)
{
    const auto form = Form{}.encoded("path", folder).encoded("name", name).encoded("newname", newName);
    return runExplorerCommand(kRenameCall, form, "Rename Item Successful!");
}

// Both expirations are optional and independent of each other: an empty string or a relative time
// of zero or less leaves its field out. With readLock true, no expiration and 600s, the form
// carries readlock 1 and relative_expiration 600, counted in seconds.
bool HVConnector::lockFile(const std::string& path, bool readLock, const std::string& expiration,
                           std::chrono::seconds relativeExpiration)
{
    auto form = Form{}.encoded("path", path).number("readlock", readLock ? 1 : 0);
    if (!expiration.empty())
        form.raw("expiration", expiration);
    if (relativeExpiration > 0s)
        form.number("relative_expiration", relativeExpiration.count());
    return runLockCommand(__func__, kApiCoreLock, form, path + " : lock successful!");
}

bool HVConnector::unlockFile(const std::string& path)
{
    return runLockCommand(__func__, kApiCoreUnlock, Form{}.encoded("path", path), "Unlock successful!");
}

// The try block spans the whole body, and the handler can still use `call` because parameters stay
// in scope there, unlike locals. Exceptions that do not derive from Poco::Exception pass on to the
// caller.
bool HVConnector::runExplorerCommand(const ExplorerCall& call, const Form& form, const std::string& successLine)
try {
    // Cleared ahead of the login check, so that the text of an earlier command cannot pass for the
    // outcome of this one. It stays empty after a missing login, an odd reply or an exception.
    setLastError({});
    if (!authenticated) {
        rootLog.error(call.notAuthenticatedLine);
        return false;
    }
    rootLog.trace(getServerUrl(), call.path, call.beforeBody, form.text());
    // Kept in a variable because the reply, reached through the session, is read over several
    // statements.
    const auto session = sendFormRequest(call.path, form, call.timeout);
    logStatusLine(session->reply());

    const auto parsed = parseReplyRecords(session->reply(), kXmlCommand);
    const auto reply = commandReplyOf(parsed);
    if (!reply) {
        rootLog.error(kUnexpectedXml);
        if (call.dumpsOddReply)
            parsed.dump();
    } else if (reply->succeeded()) {
        rootLog.trace(successLine);
    } else {
        rootLog.log(call.refusalLevel(reply->message), call.refusalPrefix, reply->details());
        setLastError(reply->message);
    }
    return reply && reply->succeeded();
} catch (const Poco::Exception& error) {
    rootLog.error(call.exceptionPrefix, error.displayText());
    return false;
}

// `caller` is the __func__ of the public method, so the data and exception lines name lockFile or
// unlockFile and not this helper.
bool HVConnector::runLockCommand(const char* caller, const char* path, const Form& form, const std::string& successLine)
try {
    if (!authenticated) {
        rootLog.error("Not authenticated. Cannot lock file");
        return false;
    }
    rootLog.trace(getServerUrl(), path, ' ', form.text());
    // The body becomes a string before it is parsed, so a reply that is no valid XML still shows
    // up in the trace. The temporary session lives until this statement ends, when the text has
    // been read.
    const auto text = readReplyText(sendFormRequest(path, form, kLockTimeout)->reply());
    rootLog.trace(caller, " : DATA = ", text);

    const auto reply = commandReplyOf(parseReplyRecords(text, kXmlCommand));
    if (!reply)
        return false;
    if (reply->succeeded())
        rootLog.trace(successLine);
    else
        setLastError(reply->message);
    return reply->succeeded();
} catch (const Poco::Exception& error) {
    rootLog.error(caller, " [", error.displayText(), "]");
    return false;
}

} // namespace Havena
