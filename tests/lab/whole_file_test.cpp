// Files written whole: a file takes its place complete or not at all, and
// whatever was there stays as it was until then.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "recording/recording_file.h"
#include "recording/whole_file.h"
#include "support/read_file.h"

namespace delve::files {
namespace {

namespace fs = std::filesystem;
using delve::testing::read_file;

// A fresh, empty folder for one test.
fs::path scratch() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::temp_directory_path() / ("delve_whole_file_" + std::string(test->name()) +
                                                "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names in `dir`, sorted.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(WholeFile, ANewFileNeverTakesTheNameOfAnother) {
    const fs::path dir = scratch();
    std::string error;
    ASSERT_TRUE(write_new_file((dir / "a.rec").string(), "first\n", error)) << error;
    EXPECT_EQ(read_file(dir / "a.rec"), "first\n");
    for (const char* taken : {"a.rec", "link.rec"}) {
        SCOPED_TRACE(taken);
        if (std::string(taken) == "link.rec") fs::create_symlink(dir / "a.rec", dir / taken);
        EXPECT_FALSE(write_new_file((dir / taken).string(), "second\n", error));
        EXPECT_NE(error.find("File exists"), std::string::npos) << error;
        EXPECT_EQ(read_file(dir / "a.rec"), "first\n");
    }
    EXPECT_EQ(names(dir), (std::vector<std::string>{"a.rec", "link.rec"}));  // no temporary left
    EXPECT_FALSE(write_new_file((dir / "no-such-dir" / "b.rec").string(), "x\n", error));
}

TEST(WholeFile, ReplacesAnOldFileOnlyWhenCommitted) {
    const fs::path dir = scratch();
    const fs::path path = dir / "out.csv";
    put(path, "old\n");
    ::chmod(path.c_str(), 0640);
    {
        std::string error;
        ReplacingFile file;
        ASSERT_TRUE(file.open(path.string(), error)) << error;
        ASSERT_TRUE(file.write("new, "));
        ASSERT_TRUE(file.write("whole\n"));
        EXPECT_EQ(read_file(path), "old\n");  // nothing in place before the commit
        EXPECT_EQ(names(dir).size(), 2u);
        ASSERT_TRUE(file.commit(error)) << error;
    }
    EXPECT_EQ(read_file(path), "new, whole\n");
    EXPECT_EQ(names(dir), std::vector<std::string>{"out.csv"});
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    fs::remove_all(dir);
}

TEST(WholeFile, AFileGivenUpLeavesTheOldOneAndNoTrace) {
    const fs::path dir = scratch();
    const fs::path path = dir / "out.csv";
    put(path, "old\n");
    std::string error;
    {
        ReplacingFile file;
        ASSERT_TRUE(file.open(path.string(), error)) << error;
        file.write("half a fi");
    }  // never committed
    EXPECT_EQ(read_file(path), "old\n");
    {
        ReplacingFile file;
        ASSERT_TRUE(file.open((dir / "new.csv").string(), error)) << error;
        file.write("half a fi");
        file.discard();
        EXPECT_FALSE(file.commit(error));
    }
    EXPECT_EQ(names(dir), std::vector<std::string>{"out.csv"});
    fs::remove_all(dir);
}

TEST(WholeFile, ALinkStaysALinkToTheNewFile) {
    const fs::path dir = scratch();
    put(dir / "target.rec", "old\n");
    fs::create_symlink("target.rec", dir / "link.rec");
    std::string error;
    ASSERT_TRUE(write_whole_file((dir / "link.rec").string(), "new\n", error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "link.rec"));
    EXPECT_EQ(read_file(dir / "target.rec"), "new\n");
    EXPECT_EQ(names(dir), (std::vector<std::string>{"link.rec", "target.rec"}));
    fs::remove_all(dir);
}

TEST(WholeFile, APipeIsWrittenInPlace) {
    const fs::path dir = scratch();
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader first, so that the writer's open does not wait for one.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(reader, 0);
    char got[16] = {};
    if (reader >= 0) {
        std::string error;
        EXPECT_TRUE(write_whole_file(fifo.string(), "through\n", error)) << error;
        EXPECT_EQ(::read(reader, got, sizeof got), 8);
        ::close(reader);
    }
    EXPECT_EQ(std::string(got), "through\n");
    EXPECT_TRUE(fs::is_fifo(fifo));  // not replaced by a file
    EXPECT_EQ(names(dir), std::vector<std::string>{"pipe"});
    fs::remove_all(dir);
}

TEST(WholeFile, NamesThatCannotBeWrittenSaySoAndLeaveNothing) {
    const fs::path dir = scratch();
    fs::create_directory(dir / "folder");
    put(dir / "plain", "a file\n");
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {(dir / "folder").string(),
         "cannot create '" + (dir / "folder").string() + "': Is a directory"},
        {(dir / "missing" / "x.csv").string(),
         "cannot create '" + (dir / "missing" / "x.csv").string() + "': No such file or directory"},
        {(dir / "plain" / "x.csv").string(),
         "cannot create '" + (dir / "plain" / "x.csv").string() + "': Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(write_whole_file(c.path, "text\n", error));
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(read_file(dir / "plain"), "a file\n");
    EXPECT_EQ(names(dir), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    fs::remove_all(dir);
}

// What each sync of a commit found: the path synced, and what the file's
// place and its temporary file held at that moment.
struct Synced {
    std::string path;
    std::string in_place;
    std::string temporary;
};
std::vector<Synced> synced;
fs::path watched_place;
fs::path watched_temporary;

void note_sync(const std::string& path) {
    synced.push_back({path, fs::exists(watched_place) ? read_file(watched_place) : "(none)",
                      fs::exists(watched_temporary) ? read_file(watched_temporary) : "(none)"});
}

// The new file reaches the disk before it takes the old one's place, and
// the folder after: a power loss leaves one or the other. A database writes
// the temporary file by its name, through a handle of its own: that is
// synced too.
TEST(WholeFile, ACommitSyncsTheFileBeforeItsRenameAndTheFolderAfter) {
    const fs::path dir = scratch();
    watched_place = dir / "data.db";
    for (const bool by_name : {false, true}) {
        for (const bool replace : {true, false}) {
            SCOPED_TRACE(std::string(by_name ? "written by name" : "written") +
                         (replace ? ", replacing" : ", new"));
            fs::remove(watched_place);
            if (replace) put(watched_place, "old\n");
            ReplacingFile file;
            std::string error;
            ASSERT_TRUE(file.open(watched_place.string(), error)) << error;
            watched_temporary = file.temporary_path();
            if (by_name) {
                put(watched_temporary, "new\n");
            } else {
                file.write("new\n");
            }
            synced.clear();
            watch_syncs(note_sync);
            const bool committed = replace ? file.commit(error) : file.commit_new(error);
            watch_syncs(nullptr);
            ASSERT_TRUE(committed) << error;
            ASSERT_EQ(synced.size(), 2u);
            EXPECT_EQ(synced[0].path, watched_temporary.string());
            EXPECT_EQ(synced[0].temporary, "new\n");
            EXPECT_EQ(synced[0].in_place, replace ? "old\n" : "(none)");
            EXPECT_EQ(fs::path(synced[1].path), dir);
            EXPECT_EQ(synced[1].in_place, "new\n");
            EXPECT_EQ(read_file(watched_place), "new\n");
        }
    }
    fs::remove_all(dir);
}

// A recording takes the place of a file only when the caller asks, however
// it is written: else it is refused in words, before anything is written,
// and the file stays as it was. Where there is no file (nothing, or a
// device) it is written all the same.
TEST(RecordingFile, NeverReplacesAFileUnlessAsked) {
    const fs::path dir = scratch();
    struct Case {
        const char* there;  // "nothing", "file", "link" (to a file) or "device"
        Existing existing;
        bool written;
    };
    const Case cases[] = {
        {"nothing", Existing::Keep, true}, {"nothing", Existing::Replace, true},
        {"file", Existing::Keep, false},   {"file", Existing::Replace, true},
        {"link", Existing::Keep, false},   {"link", Existing::Replace, true},
        {"device", Existing::Keep, true},  {"device", Existing::Replace, true},
    };
    for (const Writing writing : {Writing::Whole, Writing::AsItGoes}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.there) +
                         (c.existing == Existing::Keep ? ", kept" : ", replaced") +
                         (writing == Writing::Whole ? ", whole" : ", as it goes"));
            fs::remove_all(dir);
            fs::create_directories(dir);
            const std::string there = c.there;
            fs::path path = dir / "game.rec";
            if (there == "file") put(path, "old\n");
            if (there == "link") {
                put(dir / "old.rec", "old\n");
                fs::create_symlink(dir / "old.rec", path);
            }
            if (there == "device") path = "/dev/null";
            RecordingFile file;
            std::string error;
            const bool opened = file.open(path.string(), c.existing, writing, error);
            ASSERT_EQ(opened, c.written) << error;
            if (!opened) {
                EXPECT_EQ(error, "cannot write '" + path.string() + "': File exists");
                EXPECT_EQ(read_file(dir / (there == "link" ? "old.rec" : "game.rec")), "old\n");
                continue;
            }
            EXPECT_TRUE(file.write("new\n"));
            ASSERT_TRUE(file.commit(error)) << error;
            if (there != "device") {
                EXPECT_EQ(read_file(path), "new\n");
            }
        }
    }
    fs::remove_all(dir);
}

// A file that comes to the name while a whole recording is made is not
// written over either.
TEST(RecordingFile, AFileThatCameMeanwhileIsKept) {
    const fs::path dir = scratch();
    const fs::path path = dir / "game.rec";
    RecordingFile file;
    std::string error;
    ASSERT_TRUE(file.open(path.string(), Existing::Keep, Writing::Whole, error)) << error;
    file.write("new\n");
    put(path, "theirs\n");
    EXPECT_FALSE(file.commit(error));
    EXPECT_NE(error.find("File exists"), std::string::npos) << error;
    EXPECT_EQ(read_file(path), "theirs\n");
    EXPECT_EQ(names(dir), std::vector<std::string>{"game.rec"});
    fs::remove_all(dir);
}

}  // namespace
}  // namespace delve::files
