#include "tests/support/Exchange.h"
#include "tests/support/Replies.h"
#include "tests/support/ServerPath.h"
#include "tests/support/UploadForm.h"

namespace Havena::test {
namespace {

enum Access { Anyone, Session };

std::string subjectOf(const ServerRequest& request)
{
    switch (request.call) {
    case Call::List:
    case Call::Lock:
    case Call::Unlock:
    case Call::LockInfo:
        return serverPath::normal(request.required("path"));
    case Call::FileInfo:
        return serverPath::normal(request.required("file"));
    case Call::Download:
        return serverPath::normal(request.required("filepath"));
    case Call::SharedLink:
        return serverPath::normal(request.required("sharelocation"));
    case Call::Move:
        return serverPath::normal(request.required("fromname"));
    case Call::CreateFolder:
    case Call::Delete:
    case Call::Rename:
        return serverPath::join(request.required("path"), request.required("name"));
    case Call::Upload:
        return serverPath::join(request.required("path"), UploadForm(request).fileName);
    case Call::Other:
        return request.path;
    default:
        return {};
    }
}

} // namespace

struct FakeServer::Route {
    Call call;
    std::string_view method;
    Access access;
    HttpReply (FakeServer::*handler)(Exchange&);
};

const FakeServer::Route& FakeServer::routeOf(const std::string& urlPath)
{
    static const Route other{Call::Other, "GET", Anyone, &FakeServer::onOther};
    // clang-format off
    static const std::map<std::string, Route> routes{
        {"/core/loginguest",           {Call::Login,               "POST", Anyone,  &FakeServer::onLogin}},
        {"/core/2falogin",             {Call::TwoFactorLogin,      "POST", Anyone,  &FakeServer::onTwoFactorLogin}},
        {"/core/requestdeviceaccess",  {Call::RequestDeviceAccess, "POST", Anyone,  &FakeServer::onRequestDeviceAccess}},
        {"/core/registerclientforrmc", {Call::RegisterClient,      "POST", Session, &FakeServer::onRegisterClient}},
        {"/core/locksession",          {Call::Logout,              "POST", Session, &FakeServer::onLogout}},
        {"/core/getsystemstatus",      {Call::Status,              "GET",  Session, &FakeServer::onStatus}},
        {"/core/getfilelist",          {Call::List,                "POST", Session, &FakeServer::onList}},
        {"/core/fileinfo",             {Call::FileInfo,            "GET",  Session, &FakeServer::onFileInfo}},
        {"/core/downloadfile",         {Call::Download,            "GET",  Session, &FakeServer::onDownload}},
        {"/upload",                    {Call::Upload,              "POST", Session, &FakeServer::onUpload}},
        {"/app/explorer/createfolder", {Call::CreateFolder,        "POST", Session, &FakeServer::onCreateFolder}},
        {"/app/explorer/deletefile",   {Call::Delete,              "POST", Session, &FakeServer::onDelete}},
        {"/app/explorer/renamefile",   {Call::Rename,              "POST", Session, &FakeServer::onRename}},
        {"/app/explorer/renameormove", {Call::Move,                "POST", Session, &FakeServer::onMove}},
        {"/core/lock",                 {Call::Lock,                "POST", Session, &FakeServer::onLock}},
        {"/core/unlock",               {Call::Unlock,              "POST", Session, &FakeServer::onUnlock}},
        {"/core/getfilelockinfo",      {Call::LockInfo,            "GET",  Session, &FakeServer::onLockInfo}},
        {"/core/getsharedlink",        {Call::SharedLink,          "GET",  Session, &FakeServer::onSharedLink}},
        {"/core/getrmccommands",       {Call::GetCommands,         "POST", Session, &FakeServer::onGetCommands}},
        {"/core/ackrmccommands",       {Call::AckCommands,         "POST", Session, &FakeServer::onAckCommands}},
        {"/core/getprofileimage",      {Call::ProfileImage,        "GET",  Session, &FakeServer::onImage}},
        {"/core/getcustomimage",       {Call::BrandImage,          "GET",  Session, &FakeServer::onImage}},
    };
    // clang-format on
    const auto found = routes.find(urlPath);
    return found == routes.end() ? other : found->second;
}

void FakeServer::serve(const HttpRequest& received, HttpConnection& connection)
{
    const auto& route = routeOf(received.path);
    ServerRequest request{received, route.call, {}, {}};
    std::optional<HttpReply> rejection;
    try {
        request.subject = subjectOf(request);
        if (request.call == Call::FileInfo)
            request.spelling = request.required("file");
    } catch (const BadRequest& error) {
        rejection = HttpReply{400, error.what()};
    }
    record(request);

    Exchange exchange(request, connection, faults);
    auto reply = exchange.begin();
    if (!reply)
        reply = rejection ? *rejection : carryOut(route, exchange);
    exchange.send(std::move(*reply));
}

HttpReply FakeServer::carryOut(const Route& route, Exchange& exchange)
{
    if (exchange.request.method != route.method)
        return {405};
    if (route.access == Session && !hasSession(exchange.request)) {
        auto reply = replies::command("0", "Not logged in");
        reply.status = 401;
        return reply;
    }
    try {
        return (this->*route.handler)(exchange);
    } catch (const replies::Refusal& refusal) {
        // An upload's answer is plain text, and its status says nothing.
        return route.call == Call::Upload ? HttpReply{200, std::string("Failed: ") + refusal.what()}
                                          : replies::command("0", refusal.what());
    }
}

} // namespace Havena::test
