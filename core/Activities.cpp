#include "core/Activities.h"

namespace Havena {

// The user sees these texts as they stand, odd blanks included.
// clang-format off
const std::map<std::string, ActTemplate, std::less<>> kActTable = {
    {"Act01", {"ERROR|File {arg1}  create failed or is not allowed!", 1}},
    {"Act02", {"ERROR|File  {arg1} write failed or is not allowed!", 1}},
    {"Act03", {"ERROR|{arg1} Delete is not allowed or failed.", 1}},
    {"Act04", {"ERROR|File {arg1} rename to {arg2} failed or is not allowed!", 2}},
    {"Act05", {"Configuration received from server: Setting {arg1} to {arg2}", 2}},
    {"Act06", {"Failed parsing  {arg1} to valid integer for max download size", 1}},
    {"Act07", {"Fetching File List : {arg1} --> {arg2} ", 2}},
    {"Act08", {"Fetching file information : {arg1} --> {arg2}", 2}},
    {"Act09", {"Reading file : {arg1} --> {arg2}", 2}},
    {"Act10", {"Opening file : {arg1} --> {arg2}", 2}},
    {"Act11", {"Closing file : {arg1} --> {arg2}", 2}},
    {"Act12", {"Uploading file : {arg1} --> {arg2}", 2}},
    {"Act13", {"Creating folder : {arg1} --> {arg2}", 2}},
    {"Act14", {"Creating file : {arg1} --> {arg2}", 2}},
    {"Act15", {"Renaming : {arg1} --> {arg2}", 2}},
    {"Act16", {"Deleting file : {arg1} --> {arg2}", 2}},
    {"Act17", {"Setting size : {arg1} --> {arg2}", 2}},
    {"Act18", {"Unknown operation : {arg1} --> {arg2}", 2}},
    {"Act19", {"Fetching File List : {arg1}", 1}},
    {"Act20", {"Fetching file information : {arg1}", 1}},
    {"Act21", {"Reading file : {arg1}", 1}},
    {"Act22", {"Opening file : {arg1} ", 1}},
    {"Act23", {"Closing file : {arg1}", 1}},
    {"Act24", {"Uploading file : {arg1}", 1}},
    {"Act25", {"Creating folder : {arg1}", 1}},
    {"Act26", {"Creating file : {arg1}", 1}},
    {"Act27", {"Renaming : {arg1}", 1}},
    {"Act28", {"Deleting file : {arg1}", 1}},
    {"Act29", {"Setting size : {arg1}", 1}},
    {"Act30", {"Unknown operation : {arg1}", 1}},
    {"Act31", {"{arg1} files of total: {arg2} have been successfully uploaded!", 2}},
    {"Act32", {"ERROR|Upload of: {arg1} files of total: {arg2} have failed!", 2}},
    {"Act33", {"{arg1} items of total: {arg2} have been successfully deleted!", 2}},
    {"Act34", {"ERROR|Deletion of: {arg1} items of total: {arg2} have failed!", 2}},
    {"Act35", {"ERROR|File {arg1} has changed in server. Local updates cannot be uploaded. Please close and reopen the file to reload server copy", 1}},
    {"Act36", {"Uploading {arg1}.", 1}},
    {"Act37", {"Uploading  {arg1} and {arg2} more files.", 2}},
    {"Act38", {"ERROR|File {arg1} upload failed! It will be copied to recovered folder", 1}},
    {"Act39", {"File {arg1} uploaded successfully.", 1}},
    {"Act41", {"Deleting {arg1}", 1}},
    {"Act43", {"Sending {arg1}", 1}},
    {"Act45", {"Ignoring temporary file {arg1}", 1}},
    {"Act46", {"Ignoring ThumbDB file {arg1}", 1}},
    {"Act47", {"{arg1} is locked by {arg2}", 2}},
    {"Act48", {"{arg1} Possible conflict detected  or multiple changes to the same file. File copied to recovered as a precaution", 1}},
    {"Act49", {"{arg1} is locked", 1}},
    {"Act50", {"ERROR|Open File Failed: {arg1}.Failed: No Authentication to Download File", 1}},
    {"Act51", {"ERROR|Open File Failed: {arg1}.Failed: Got Server Unauthorized Error. No Authentication to Download File", 1}},
    {"Act52", {"ERROR|Open File Failed: {arg1}.Failed: File Access Forbidden.", 1}},
    {"Act53", {"ERROR|Open File Failed: {arg1}.Failed: Bad HTTP Status for Download File", 1}},
    {"Act54", {"ERROR|Open File Failed: {arg1}.Failed:{arg2}", 2}},
    {"Act55", {"ERROR|Failed: No Authentication to Download File", 0}},
    {"Act56", {"ERROR|Failed: Got Server Unauthorized Error. No Authentication to Download File", 0}},
    {"Act57", {"ERROR|Failed: File Access Forbidden.", 0}},
    {"Act58", {"ERROR|Failed: Bad HTTP Status for Download File", 0}},
    {"Act59", {"ERROR|{arg1}", 1}},
    {"Act60", {"Refreshing lock of {arg1} failed. Retrying in {arg2} seconds.", 2}},
    {"Act61", {"{arg1} has been unlocked.", 1}},
    {"Act62", {"Removing lock of {arg1} failed.", 1}},
    {"Act63", {"Locked {arg1}", 1}},
    {"Act64", {"ERROR|Trouble retrieving file list. Please check network connection ! ", 0}},
    {"Act65", {"Slow network speed or high number of items causing high latency in retrieving folder listing! -> {arg1}", 1}},
    {"Act66", {"ERROR|{arg1} is above single file download limit [{arg2} Bytes >  Limit {arg3} Bytes]", 3}},
    {"Act67", {"There are items in the recovered folder.", 0}},
    {"Act68", {"{arg1}  (Opening in READ ONLY) ", 1}},
    {"Act69", {"Lock has been disabled by admin. Auto locking be ignored", 0}},
    {"Act70", {"{arg1} : Lock failed - Opening in READ ONLY mode", 1}},
    {"Act71", {"Recovered Folder has been cleared.", 0}},
    {"Act72", {"Verifying server connection and authentication", 0}},
    {"Act73", {"Device authentication via admin approval required", 0}},
    {"Act74", {"Device authentication via user approval required.", 0}},
    {"Act75", {"{arg1}", 1}},
    {"Act76", {"Setting up FUSE driver", 0}},
    {"Act77", {"Setting up storage in local computer", 0}},
    {"Act78", {"Adding mount point", 0}},
    {"Act79", {"Mounting disk", 0}},
    {"Act80", {"ADMIN Message :{arg1}", 1}},
    {"Act81", {"Mounting {arg1} to {arg2}", 2}},
    {"Act82", {"Clearing cache ", 0}},
    {"Act83", {"ERROR|File {arg1} upload failed [{arg2}] It will be copied to recovered folder", 2}},
    {"Act84", {"Download {arg1}", 1}},
    {"Act85", {"ERROR|Failed to Mount disk. Verify that the FUSE driver was installed correctly.", 0}},
    {"Act100", {"Administrator has requested logs. Sending...", 0}},
    {"Act101", {"All pending activities have been committed successfully!", 0}},
    {"Act102", {"File upload aborted because original file has been deleted!", 0}},
    {"Act104", {"Invalid file or directory name: {arg1} contains prohibited character: {arg2}", 2}},
    {"Act105", {"Invalid file or directory name: \"{arg1}\" contains blank space in front of the name.", 1}},
    {"Act106", {"{arg1} Authentication timed out. User relogin in browser required to proceed", 1}},
    {"Act108", {"{arg1} Authentication code is invalid. Device re-authorization required", 1}},
    {"Act109", {"{arg1} Failed authenticating with Server", 1}},
    {"Act110", {"{arg1} Error connecting to server to read server status!", 1}},
    {"Act111", {"{arg1} Invalid server status record retrieved!", 1}},
    {"Act112", {"{arg1} Unable to authenticate with server", 1}},
    {"Act113", {"{arg1} - folder creation failed ", 1}},
    {"Act114", {"{arg1} - file creation failed ", 1}},
};
// clang-format on

std::string formatActivity(std::string_view code, const std::vector<std::string>& arguments)
{
    const auto found = kActTable.find(code);
    const auto entry = found == kActTable.end() ? ActTemplate{} : found->second;

    std::string record(entry.message);
    record.append("|").append(code).append("|").append(std::to_string(entry.argCount));
    if (entry.argCount > 0) {
        for (const auto& argument : arguments)
            record.append("|").append(argument);
    }
    return record;
}

} // namespace Havena
