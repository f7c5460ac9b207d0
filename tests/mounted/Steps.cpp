/*
 * Parses the step language and carries its steps out with real system calls below one root folder.
 * parseSteps() numbers the steps, and Workplace::apply() sends each one to look() or change() and
 * turns the outcome into text, so that two roots given the same steps can be compared word by
 * word. The table of open files is the shared state: opening fills it, while moves and deletions
 * adjust the folder and name kept there so that later questions about a handle stay right.
 */
#include "tests/mounted/Steps.h"

#include "tests/support/Host.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <sstream>

namespace Havena::test {
namespace {

constexpr std::size_t kLargestFile = kMiB;

bool isHandle(const std::string& word)
{
    return word.starts_with('#');
}

bool isAtOrUnder(const fs::path& path, const fs::path& folder)
{
    // Compares whole components, so /r/ab is not under /r/a. The folder must not end in a slash,
    // which would add an empty last component that nothing below it matches.
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

std::string joined(const Names& names)
{
    std::ostringstream text;
    std::copy(names.begin(), names.end(), std::ostream_iterator<std::string>(text, " "));
    return text.str();
}

void addEntries(TextMap& tree, const fs::path& root, const std::string& prefix)
{
    // The prefix is empty or ends in a slash. A folder's key ends in a slash too, which tells it
    // from an empty file of that name.
    for (const auto& name : namesIn(root / prefix)) {
        const auto path = root / prefix / name;
        if (fs::is_directory(path)) {
            tree[prefix + name + "/"] = "";
            addEntries(tree, root, prefix + name + "/");
            continue;
        }
        // Asking first makes the kernel's size fresh for the read. The open may then put the server's copy in place of
        // one whose upload failed, and the size shown before it was that of the other copy: it is asked for again.
        const auto sizeBefore = freshSize(path);
        const auto& content = tree[prefix + name] = readFile(path);
        if (sizeBefore == content.size())
            continue;
        if (const auto size = freshSize(path); size != content.size())
            throw std::runtime_error(prefix + name + " has size " + std::to_string(size) + " and " +
                                     fingerprint(content));
    }
}

} // namespace

std::string Step::text() const
{
    std::string whole = verb;
    for (const auto& word : words)
        whole += " " + word;
    return whole;
}

std::vector<Step> parseSteps(const std::string& text)
{
    std::vector<Step> steps;
    std::istringstream input(text);
    for (std::string line; std::getline(input, line, ';');) {
        std::istringstream words(line);
        // A blank piece is skipped and takes no number: in "write a 5;; rm a" the steps have
        // positions 1 and 2.
        if (std::string verb; words >> verb)
            steps.push_back({verb, {std::istream_iterator<std::string>(words), {}}, steps.size() + 1});
    }
    return steps;
}

bool isScratch(const std::string& path)
{
    const std::string name = fs::path(path).filename();
    // The first mark counts anywhere in the path, the other two only in its last component. That
    // component is empty for a folder's key such as "x.tmp/".
    return path.find(".sb-") != std::string::npos || name.starts_with('~') || name.ends_with(".tmp");
}

std::string Workplace::apply(const Step& step)
{
    static const Names kLooking = {"read", "stat", "ls", "refresh"};
    try {
        if (kLooking.contains(step.verb))
            return look(step);
        change(step);
        return "success";
    } catch (const std::system_error& error) {
        // The message leaves out the path, which differs between roots. Exceptions of other kinds,
        // such as that for an unknown verb, pass through to the caller.
        return error.code().message();
    }
}

std::string Workplace::look(const Step& step) const
{
    const auto path = root / step.words.at(0);
    if (step.verb == "read")
        return fingerprint(readAt(fileFor(step.words[0], O_RDONLY), 0, kLargestFile));
    if (step.verb == "stat")
        return fs::is_directory(path) ? "a folder" : std::to_string(freshSize(path)) + " bytes";
    return "[ " + joined(step.verb == "ls" ? namesIn(path) : freshNamesIn(path)) + "]";
}

void Workplace::change(const Step& step)
{
    // The position seeds the random bytes, so the same step writes the same content under each
    // root.
    const auto& [verb, words, position] = step;
    const std::string subject = words.empty() ? "" : words[0];
    const auto path = root / subject;
    if (verb == "given") {
        create(step);
    } else if (verb == "write") {
        writeAt(fileFor(subject, O_WRONLY | O_CREAT | O_TRUNC), 0, randomContent(step.number(1), position));
    } else if (verb == "append") {
        const auto file = fileFor(subject, O_WRONLY);
        writeAt(file, checked(::lseek(file.get(), 0, SEEK_END)), randomContent(step.number(1), position));
    } else if (verb == "patch") {
        writeAt(fileFor(subject, O_WRONLY), step.number(1), randomContent(step.number(2), position));
    } else if (verb == "truncate") {
        const auto size = static_cast<off_t>(step.number(1));
        // A handle already has its access mode, so the flags given to fileFor() are ignored here.
        checked(isHandle(subject) ? ::ftruncate(fileFor(subject, 0).get(), size) : ::truncate(path.c_str(), size));
    } else if (verb == "rm") {
        checked(::unlink(path.c_str()));
        forget(path);
    } else if (verb == "mv") {
        move(path, root / words.at(1));
    } else if (verb == "mkdir") {
        checked(::mkdir(path.c_str(), 0755));
    } else if (verb == "rmdir") {
        checked(::rmdir(path.c_str()));
    } else if (verb == "open" || verb == "create") {
        const auto file = root / words.at(1);
        const int flags = verb == "open" ? O_RDWR : O_RDWR | O_CREAT | O_TRUNC;
        // The new file is opened before the table changes, so an open that throws leaves the
        // handle with its earlier file.
        openFiles.insert_or_assign(subject, OpenFile{openFile(file, flags), file.parent_path(), file.filename()});
    } else if (verb == "close") {
        // Closing a handle that is not open counts as success.
        openFiles.erase(subject);
    } else {
        throw std::invalid_argument("There is no step " + verb);
    }
}

void Workplace::create(const Step& step) const
{
    constexpr std::size_t kSmallestDefault = 100;
    for (std::size_t index = 0; index < step.words.size(); ++index) {
        const auto& word = step.words[index];
        const auto equals = word.find('=');
        // Without "=", the size grows with the word's index: in "given a b", a gets 100 bytes and
        // b gets 101.
        const auto size = equals == std::string::npos ? kSmallestDefault + index : std::stoul(word.substr(equals + 1));
        if (word.ends_with('/'))
            fs::create_directories(root / word);
        else
            writeFile(root / word.substr(0, equals), randomContent(size, std::hash<std::string>{}(word)));
    }
}

void Workplace::move(const fs::path& from, const fs::path& to)
{
    checked(::rename(from.c_str(), to.c_str()));
    // Must come before the loop, which may give a moved file this very path and would then see its
    // name cleared. A move onto itself replaces nothing.
    if (from != to)
        forget(to);
    for (auto& [handle, open] : openFiles) {
        if (open.folder / open.name == from) {
            open.folder = to.parent_path();
            open.name = to.filename();
        } else if (isAtOrUnder(open.folder, from)) {
            // Swaps the leading part only: after moving /r/d to /r/e, the folder /r/d/x becomes
            // /r/e/x. Deleted files follow as well, so handlesUnder() still finds their handles.
            open.folder = to.string() + open.folder.string().substr(from.string().size());
        }
    }
}

void Workplace::forget(const fs::path& file)
{
    // Several handles may share the file. Their entries stay, since a deleted file remains usable
    // through them.
    for (auto& [handle, open] : openFiles)
        if (open.folder / open.name == file)
            open.name.clear();
}

Descriptor Workplace::fileFor(const std::string& word, int flags) const
{
    if (!isHandle(word))
        return openFile(root / word, flags);
    const auto open = openFiles.find(word);
    // Gives an unknown handle the error that the kernel has for a bad descriptor, which apply()
    // reports like any other.
    if (open == openFiles.end())
        throw std::system_error(EBADF, std::generic_category());
    // The caller owns the duplicate and may close it without closing the handle. Both share one
    // file offset.
    return Descriptor(::fcntl(open->second.file.get(), F_DUPFD_CLOEXEC, 0));
}

TextMap Workplace::tree() const
{
    TextMap entries;
    addEntries(entries, root, "");
    return entries;
}

Names Workplace::handlesUnder(const std::string& folder) const
{
    Names found;
    for (const auto& [handle, open] : openFiles)
        if (isAtOrUnder(open.folder, root / folder))
            found.insert(handle);
    return found;
}

Names Workplace::handles() const
{
    Names all;
    for (const auto& entry : openFiles)
        all.insert(entry.first);
    return all;
}

std::optional<std::string> Workplace::pathOf(const std::string& handle) const
{
    const auto open = openFiles.find(handle);
    if (open == openFiles.end() || open->second.name.empty())
        return {};
    return (open->second.folder / open->second.name).lexically_relative(root).string();
}

} // namespace Havena::test
