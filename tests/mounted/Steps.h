#pragma once

#include "tests/mounted/Mounted.h"

/// A small language for what a user does, in steps separated by ";". Paths are relative and hold no blank.
///
///     given a d/b=4096 e/    what is there from the start, neither listed nor cached; "=" sets a size
///
///     write F N              creates or empties F, and writes N bytes
///     append F N             patch F OFFSET N        truncate F N        read F        stat F
///     rm F                   mv FROM TO              mkdir D             rmdir D       rmtree D
///     ls D                   refresh D (as ls, from a fresh listing of the server)
///     open #1 F              create #1 F             close #1
///
/// An open file's "#1" may stand for F in append, patch, truncate and read. Trial.h adds the steps that concern the
/// journal and the server.
namespace Havena::test {

struct Step {
    std::string verb;
    std::vector<std::string> words;
    std::size_t position = 0; ///< from 1; it makes the bytes of each step different

    [[nodiscard]] std::size_t number(std::size_t index) const { return std::stoul(words.at(index)); }
    [[nodiscard]] std::string text() const;
};

std::vector<Step> parseSteps(const std::string& text);

/// Whether the path is one that the daemon never sends, among the forms that the steps use.
bool isScratch(const std::string& path);

/// Carries out steps below a folder: on the volume, or on a plain disk that shows how the volume should behave.
class Workplace {
public:
    explicit Workplace(fs::path top) : root(std::move(top)) {}

    /// What a program would see of the step: the data it reads, or the error.
    std::string apply(const Step& step);

    /// In the form of readTree(). Throws when a file's reported size is not that of its content.
    [[nodiscard]] TextMap tree() const;
    /// The handles of files that are in or under the folder, or were when they were deleted.
    [[nodiscard]] Names handlesUnder(const std::string& folder) const;
    [[nodiscard]] Names handles() const;
    /// Where the handle's file is now, relative to the root; nothing once it is deleted or closed.
    [[nodiscard]] std::optional<std::string> pathOf(const std::string& handle) const;

    const fs::path root;

private:
    struct OpenFile {
        Descriptor file;
        fs::path folder; ///< where it is, or was last
        fs::path name;   ///< empty once it is deleted
    };

    std::string look(const Step& step) const;
    void change(const Step& step);
    void create(const Step& step) const;
    void move(const fs::path& from, const fs::path& to);
    void forget(const fs::path& file);
    [[nodiscard]] Descriptor fileFor(const std::string& word, int flags) const;

    std::map<std::string, OpenFile> openFiles;
};

} // namespace Havena::test
