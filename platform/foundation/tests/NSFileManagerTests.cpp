/*
 * Exercises the file manager and the whole-file reads and writes on real files, with a
 * TemporarySandbox for each test that touches the disk. The tests cover error codes, folder trees,
 * attributes, text encodings, the standard folders and the mapping from errno values. Several deal
 * with atomic writes, which go through a temporary file next to the target named with .vxtmp. and
 * six characters. A writer keeps that file locked while it lives, and any later read or write of
 * the target clears away unlocked ones, so even the helper read has this effect.
 */
#include "foundation/NSDataFile.h"
#include "foundation/NSDirectoryEnumerator.h"
#include "foundation/NSError.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSFileManagerErrors.h"
#include "testing/TemporarySandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads through NSData, so a call also counts as a use of the file and can clear its stale
// temporary files.
std::string read(const std::string& path)
{
    Value data = NSData::dataWithContentsOfFile(path);
    return std::string(data.bytes().begin(), data.bytes().end());
}

// The POSIX code inside a file error.
int32_t underlyingCode(const Ref<NSError>& error)
{
    // The error itself must not be null here. One without an underlying error gives 0, which no
    // expectation below uses.
    auto underlying = error->userInfo()[NSUnderlyingErrorKey].objectAs<NSError>();
    return underlying ? underlying->code() : 0;
}

} // namespace

TEST(NSFileManager, OperationsReportThePlatformsErrorCodes)
{
    TemporarySandbox sandbox;
    auto fm = NSFileManager::defaultManager();
    const std::string dir = sandbox.path("Documents/a");
    const std::string file = dir + "/f.txt";
    ASSERT_TRUE(fm->createDirectoryAtPath(dir, false, {}, nullptr));
    ASSERT_TRUE(NSData::writeToFile(Value("hello"), file, true));

    struct Case {
        const char* what;
        // Returns true on success. Calls that return a Value are turned into a bool by testing for
        // nil, so one check serves every row.
        std::function<bool(Ref<NSError>*)> operation;
        int32_t code;
        std::string errorPath;
        int32_t posix;
    };
    const std::string missing = sandbox.path("Documents/missing");
    // The same errno gives different codes by operation: ENOENT is NSFileReadNoSuchFileError for
    // listing, reading and copying, but NSFileNoSuchFileError for removing, moving, creating and
    // writing. When the destination is at fault, the error names the destination.
    const Case cases[] = {
        { "remove missing", [&](Ref<NSError>* e) { return fm->removeItemAtPath(missing, e); }, NSFileNoSuchFileError,
            missing, ENOENT },
        { "list missing", [&](Ref<NSError>* e) { return !fm->contentsOfDirectoryAtPath(missing, e).isNil(); },
            NSFileReadNoSuchFileError, missing, ENOENT },
        { "list a file", [&](Ref<NSError>* e) { return !fm->contentsOfDirectoryAtPath(file, e).isNil(); },
            NSFileReadNoSuchFileError, file, ENOTDIR },
        { "attributes of missing", [&](Ref<NSError>* e) { return !fm->attributesOfItemAtPath(missing, e).isNil(); },
            NSFileReadNoSuchFileError, missing, ENOENT },
        { "read missing", [&](Ref<NSError>* e) { return !NSData::dataWithContentsOfFile(missing, 0, e).isNil(); },
            NSFileReadNoSuchFileError, missing, ENOENT },
        { "mkdir existing", [&](Ref<NSError>* e) { return fm->createDirectoryAtPath(dir, false, {}, e); },
            NSFileWriteFileExistsError, dir, EEXIST },
        { "mkdir over a file", [&](Ref<NSError>* e) { return fm->createDirectoryAtPath(file, true, {}, e); },
            NSFileWriteFileExistsError, file, EEXIST },
        { "mkdir without parent",
            [&](Ref<NSError>* e) { return fm->createDirectoryAtPath(missing + "/x", false, {}, e); },
            NSFileNoSuchFileError, missing + "/x", ENOENT },
        { "copy onto existing", [&](Ref<NSError>* e) { return fm->copyItemAtPath(file, file, e); },
            NSFileWriteFileExistsError, file, EEXIST },
        { "copy missing", [&](Ref<NSError>* e) { return fm->copyItemAtPath(missing, missing + "2", e); },
            NSFileReadNoSuchFileError, missing, ENOENT },
        { "move onto existing", [&](Ref<NSError>* e) { return fm->moveItemAtPath(file, file, e); },
            NSFileWriteFileExistsError, file, EEXIST },
        { "copy into itself", [&](Ref<NSError>* e) { return fm->copyItemAtPath(dir, dir + "/inner", e); },
            NSFileWriteInvalidFileNameError, dir + "/inner", EINVAL },
        { "move into itself", [&](Ref<NSError>* e) { return fm->moveItemAtPath(dir, dir + "/inner", e); },
            NSFileWriteInvalidFileNameError, dir + "/inner", EINVAL },
        { "move missing", [&](Ref<NSError>* e) { return fm->moveItemAtPath(missing, missing + "2", e); },
            NSFileNoSuchFileError, missing, ENOENT },
        { "write exclusively",
            [&](Ref<NSError>* e) {
                return NSData::writeToFile(Value("x"), file, NSData::NSDataWritingWithoutOverwriting, e);
            },
            NSFileWriteFileExistsError, file, EEXIST },
        { "write into missing dir",
            [&](Ref<NSError>* e) {
                // The write goes through a temporary file, yet the error has to name the path the
                // caller gave.
                return NSData::writeToFile(Value("x"), missing + "/f", NSData::NSDataWritingAtomic, e);
            },
            NSFileNoSuchFileError, missing + "/f", ENOENT },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh error for each row, so that one left by an earlier row cannot satisfy the
        // checks.
        Ref<NSError> error;
        EXPECT_FALSE(c.operation(&error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "NSCocoaErrorDomain");
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->userInfo()[NSFilePathErrorKey].string(), c.errorPath);
        EXPECT_EQ(underlyingCode(error), c.posix);
        EXPECT_FALSE(c.operation(nullptr)); // no error slot is fine too
    }
    // Copying or moving the file onto itself must be refused before the destination is opened for
    // writing, or the contents would be lost.
    EXPECT_EQ(read(file), "hello"); // nothing above touched it
    // A folder cannot go inside itself, and the refusal has to come before the destination is
    // made; otherwise an empty inner folder would stay behind.
    EXPECT_FALSE(fm->fileExistsAtPath(dir + "/inner"));

    if (::geteuid() != 0) { // root ignores permissions
        const std::string locked = sandbox.path("Documents/locked");
        // Mode 0500 lets the owner list and enter the folder but not create anything in it.
        ASSERT_TRUE(fm->createDirectoryAtPath(
            locked, false, Value::dictionary({ { Value(NSFilePosixPermissions), Value(0500) } }), nullptr));
        Ref<NSError> error;
        EXPECT_FALSE(NSData::writeToFile(Value("x"), locked + "/f", NSData::NSDataWritingAtomic, &error));
        EXPECT_EQ(error->code(), NSFileWriteNoPermissionError);
        EXPECT_FALSE(fm->createDirectoryAtPath(locked + "/sub", false, {}, &error));
        EXPECT_EQ(error->code(), NSFileWriteNoPermissionError);
        // Gives back the write permission that removing anything inside the folder would need.
        fm->setAttributes(Value::dictionary({ { Value(NSFilePosixPermissions), Value(0700) } }), locked, nullptr);
    }
}

TEST(NSFileManager, CopiesMovesListsAndRemovesTrees)
{
    TemporarySandbox sandbox;
    auto fm = NSFileManager::defaultManager();
    const std::string root = sandbox.path("Library/Caches/tree");
    ASSERT_TRUE(fm->createDirectoryAtPath(
        root + "/b/deep", true, Value::dictionary({ { Value(NSFilePosixPermissions), Value(0750) } }), nullptr));
    ASSERT_TRUE(fm->createDirectoryAtPath(root + "/b/deep", true, {}, nullptr)); // existing is fine
    ASSERT_TRUE(fm->createFileAtPath(root + "/a.txt", Value("abc"), {}));
    ASSERT_TRUE(fm->createFileAtPath(root + "/b/deep/z", Value::data({ 0, 1 }), {}));
    // Nil contents make an empty file, seen below with size 0.
    ASSERT_TRUE(fm->createFileAtPath(root + "/b/empty", Value(), {}));
    // The target is relative, so a copied link points at the file in its own copy. Its five
    // characters are also the link's size in the listing below.
    ASSERT_EQ(::symlink("a.txt", (root + "/link").c_str()), 0);

    // b was only made on the way to b/deep, so the given mode reaches the folders in between as
    // well.
    EXPECT_EQ(fm->attributesOfItemAtPath(root + "/b", nullptr)[NSFilePosixPermissions].intValue(), 0750);
    // Only direct entries are listed; what lies inside b is not among them.
    Value names = fm->contentsOfDirectoryAtPath(root, nullptr);
    EXPECT_TRUE(names.isEqual(Value::array({ Value("a.txt"), Value("b"), Value("link") }))) << names.description();

    // Lists a tree as path:size:level, for example b/deep/z:2:3 for a two-byte file three levels
    // down. The attributes and the level belong to the entry last returned, so they are read
    // before nextObject is called again.
    auto walk = [&](const std::string& top) {
        std::vector<std::string> seen;
        auto enumerator = fm->enumeratorAtPath(top);
        EXPECT_TRUE(enumerator);
        while (Value next = enumerator->nextObject())
            seen.push_back(next.string() + ":" + enumerator->fileAttributes()[NSFileSize].stringValue() + ":"
                + std::to_string(enumerator->level()));
        return seen;
    };
    // Folder sizes depend on the file system, so they are asked for, while file sizes follow from
    // the contents written above. A folder comes before what it holds, and the link is listed
    // without being followed.
    const std::vector<std::string> expected { "a.txt:3:1",
        "b:" + fm->attributesOfItemAtPath(root + "/b", nullptr)[NSFileSize].stringValue() + ":1",
        "b/deep:" + fm->attributesOfItemAtPath(root + "/b/deep", nullptr)[NSFileSize].stringValue() + ":2",
        "b/deep/z:2:3", "b/empty:0:2", "link:5:1" };
    EXPECT_EQ(walk(root), expected);
    // The attributes describe the link itself, not the file it points to.
    EXPECT_EQ(fm->attributesOfItemAtPath(root + "/link", nullptr)[NSFileType].string(), NSFileTypeSymbolicLink);

    auto skipping = fm->enumeratorAtPath(root);
    std::vector<std::string> shallow;
    while (Value next = skipping->nextObject()) {
        // Skipping applies to the entry just returned: b itself is still recorded, but b/deep and
        // b/empty are passed over.
        shallow.push_back(next.string());
        if (next.string() == "b")
            skipping->skipDescendants();
    }
    EXPECT_EQ(shallow, (std::vector<std::string> { "a.txt", "b", "link" }));
    EXPECT_FALSE(fm->enumeratorAtPath(root + "/missing"));

    // Copy is deep and keeps links as links; move renames; remove takes the whole tree.
    ASSERT_TRUE(fm->copyItemAtPath(root, root + "-copy", nullptr));
    EXPECT_EQ(walk(root + "-copy"), expected);
    // Reading follows the relative link to a.txt inside the copy.
    EXPECT_EQ(read(root + "-copy/link"), "abc");
    ASSERT_TRUE(fm->moveItemAtPath(root + "-copy", root + "-moved", nullptr));
    EXPECT_FALSE(fm->fileExistsAtPath(root + "-copy"));
    bool isDirectory = false;
    EXPECT_TRUE(fm->fileExistsAtPath(root + "-moved/b/deep", &isDirectory));
    EXPECT_TRUE(isDirectory);
    // The flag is still true from the call before, so finding it false afterwards shows that the
    // call wrote it for a plain file too.
    EXPECT_TRUE(fm->fileExistsAtPath(root + "-moved/a.txt", &isDirectory));
    EXPECT_FALSE(isDirectory);
    ASSERT_TRUE(fm->removeItemAtPath(root + "-moved", nullptr));
    EXPECT_FALSE(fm->fileExistsAtPath(root + "-moved"));
    // The six are a.txt, b, b/deep, b/deep/z, b/empty and link, so removing the moved copy left
    // the original tree whole.
    EXPECT_EQ(fm->subpathsOfDirectoryAtPath(root, nullptr).count(), 6u);
}

TEST(NSFileManager, AttributesOfFilesAndFileSystems)
{
    TemporarySandbox sandbox;
    auto fm = NSFileManager::defaultManager();
    const std::string file = sandbox.path("Documents/f");
    ASSERT_TRUE(fm->createFileAtPath(
        file, Value("12345"), Value::dictionary({ { Value(NSFilePosixPermissions), Value(0640) } })));
    // The half second checks that the date is stored finer than whole seconds.
    ASSERT_TRUE(fm->setAttributes(
        Value::dictionary({ { Value(NSFileModificationDate), Value::date(1000000000.5) } }), file, nullptr));
    Value attributes = fm->attributesOfItemAtPath(file, nullptr);
    EXPECT_EQ(attributes[NSFileSize].longLongValue(), 5);
    EXPECT_EQ(attributes[NSFileType].string(), NSFileTypeRegular);
    EXPECT_EQ(attributes[NSFilePosixPermissions].intValue(), 0640);
    EXPECT_TRUE(attributes[NSFileModificationDate].isDate());
    EXPECT_DOUBLE_EQ(attributes[NSFileModificationDate].dateValue(), 1000000000.5);

    Value system = fm->attributesOfFileSystemForPath(NSHomeDirectory(), nullptr);
    // The real sizes depend on the host's disk, so only their bounds and their order are checked.
    EXPECT_GT(system[NSFileSystemSize].longLongValue(), 0);
    EXPECT_GE(system[NSFileSystemFreeSize].longLongValue(), 0);
    EXPECT_LE(system[NSFileSystemFreeSize].longLongValue(), system[NSFileSystemSize].longLongValue());
    Ref<NSError> error;
    EXPECT_TRUE(fm->attributesOfFileSystemForPath(sandbox.path("nowhere"), &error).isNil());
    EXPECT_EQ(error->code(), NSFileReadNoSuchFileError);
}

TEST(NSFileManager, AtomicWritesReplaceWholeAndLeaveNoTemporaryFiles)
{
    TemporarySandbox sandbox;
    auto fm = NSFileManager::defaultManager();
    const std::string path = sandbox.path("Documents/state.bin");
    Value::Bytes big(300000, 0x5A);
    // Both ways of writing must give the same contents, and each replaces a long file with a short
    // one.
    for (bool atomically : { true, false }) {
        SCOPED_TRACE(atomically);
        ASSERT_TRUE(NSData::writeToFile(Value::data(big), path, atomically));
        EXPECT_EQ(NSData::dataWithContentsOfFile(path).bytes(), big);
        ASSERT_TRUE(NSData::writeToFile(Value("short"), path, atomically));
        EXPECT_EQ(read(path), "short"); // shorter contents leave no tail behind
    }
    // A single name in the folder shows that the atomic writes left no temporary file behind.
    EXPECT_TRUE(fm->contentsOfDirectoryAtPath(sandbox.path("Documents"), nullptr)
                    .isEqual(Value::array({ Value("state.bin") })));
    // The mask can only be read by setting it, so it is cleared and put back at once. It is shared
    // by the whole process, so a file created by another thread in between would get a wider mode.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // The file has the mode of an ordinarily created one, 0644 with a mask of 022.
    EXPECT_EQ(fm->attributesOfItemAtPath(path, nullptr)[NSFilePosixPermissions].intValue(),
        static_cast<int32_t>(0666 & ~mask));
}

// A writer killed between making its temporary file and renaming it leaves the file behind:
// the next read or write of the same file removes it, but not one a live writer (in this process
// or another) is still writing, which holds it locked, nor another file's.
TEST(NSFileManager, TemporaryFilesOfKilledWritersAreRemovedWhenTheFileIsNextUsed)
{
    TemporarySandbox sandbox;
    const std::string path = sandbox.path("Documents/prefs.plist");
    ASSERT_TRUE(NSData::writeToFile(Value("first"), path, true));
    // Asks the system directly, so that looking at a file is not itself a use that could trigger
    // the clean-up.
    auto exists = [](const std::string& file) { return ::access(file.c_str(), F_OK) == 0; };
    // Written plainly under the temporary's own name, so this makes no temporary file for itself
    // and is not a use of path. No lock is held afterwards, just as when the writer has died.
    auto leave = [](const std::string& file) { ASSERT_TRUE(NSData::writeToFile(Value("partial"), file, false)); };
    struct Case {
        const char* name;
        std::function<void()> use; // reads or writes the file
    };
    const Case cases[] = {
        { "read", [&] { EXPECT_EQ(read(path), "first"); } },
        { "read as text",
            [&] { EXPECT_EQ(NSString::stringWithContentsOfFile(path, NSString::FileEncodingUTF8), "first"); } },
        { "atomic write", [&] { ASSERT_TRUE(NSData::writeToFile(Value("first"), path, true)); } },
        { "plain write", [&] { ASSERT_TRUE(NSData::writeToFile(Value("first"), path, false)); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stale = path + ".vxtmp.Ab12Cd";
        const std::string held = path + ".vxtmp.Ef34Gh";
        const std::string othersStale = sandbox.path("Documents/other.plist.vxtmp.Ab12Cd");
        // Its ending has seven characters where the temporary names have six, so it must not be
        // taken for one of them.
        const std::string notTemporary = path + ".vxtmp.notours";
        for (const auto& file : { stale, held, othersStale, notTemporary })
            leave(file);
        // A writer in another process, alive while it holds its file locked.
        int ready[2], release[2];
        // The child reports through ready once it holds the lock. Nothing is written to release,
        // so the child's read on it blocks until the child is killed.
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        // The child makes only system calls and leaves through _exit, so it runs neither the rest
        // of the test nor the sandbox's destructor.
        pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // Opened after the fork, so the lock belongs to the child alone and goes when the
            // child dies. A descriptor inherited from the parent would share its lock with the
            // parent.
            int fd = ::open(held.c_str(), O_RDWR);
            char byte = 1;
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], &byte, 1) != 1)
                ::_exit(1);
            // Waits, holding the lock, until it is killed.
            ::_exit(::read(release[0], &byte, 1) == 1 ? 0 : 2);
        }
        char byte = 0;
        // Waits until the lock is really held; without this the use below could come first and
        // rightly remove the file.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);

        c.use();
        EXPECT_FALSE(exists(stale)) << "a killed writer's file is removed";
        EXPECT_TRUE(exists(held)) << "a live writer's file is left alone";
        EXPECT_TRUE(exists(othersStale)) << "another file's is left for it";
        EXPECT_TRUE(exists(notTemporary));

        // Once its writer has gone, the file is removed at the next use.
        ::kill(writer, SIGKILL);
        int status = 0;
        // kill returns before the process has ended. Waiting for it makes sure that the lock is
        // released before the next use.
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        for (int fd : { ready[0], ready[1], release[0], release[1] })
            ::close(fd);
        c.use();
        EXPECT_FALSE(exists(held));
        EXPECT_EQ(read(path), "first");
        // These two survive the clean-up by design, so they are removed by hand before the next
        // case.
        for (const auto& file : { othersStale, notTemporary })
            ::unlink(file.c_str());
    }
}

// A use that finds nothing to remove is remembered until the folder changes, so the disk cache
// does not list its folder of thousands of files on every read. A killed writer's file made
// after such a use still goes at the next use.
TEST(NSFileManager, ATemporaryFileLeftJustAfterAUseGoesAtTheNextUse)
{
    TemporarySandbox sandbox;
    const std::string path = sandbox.path("Library/Caches/tile");
    const std::string stale = path + ".vxtmp.Ab12Cd";
    ASSERT_TRUE(NSData::writeToFile(Value("tile"), path, true));
    // Reads and plain writes both have to notice a new stale file, so the rounds take turns
    // between them.
    const std::function<void()> uses[] = {
        [&] { EXPECT_EQ(read(path), "tile"); },
        [&] { ASSERT_TRUE(NSData::writeToFile(Value("tile"), path, false)); },
    };
    // The folder as the disk cache's usually is: last changed a while ago.
    auto age = [&] {
        // Both times, last access and last change, are set a minute back. Only the folder's own
        // times move, not those of the files in it.
        struct timespec times[2];
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 60;
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, sandbox.path("Library/Caches").c_str(), times, 0), 0);
    };
    // Rounds 0 and 2 read, rounds 1 and 3 write, so each use is also tried on a folder with
    // earlier rounds behind it.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const auto& use = uses[round % 2];
        age();
        // The first use finds nothing to remove, and the second may rely on that memory. Both come
        // before the stale file exists.
        use();
        use();
        // Making a new name in the folder moves its change time from a minute ago to now, which
        // tells the next use that its memory is out of date.
        ASSERT_TRUE(NSData::writeToFile(Value("partial"), stale, false));
        use();
        // access gives 0 for a file that exists, so any other result means the file is gone.
        EXPECT_NE(::access(stale.c_str(), F_OK), 0) << "the killed writer's file is still there";
    }
}

// Threads writing the same file atomically while others read it: no write loses its temporary
// file to another's clean-up, and every read sees one whole version.
TEST(NSFileManager, ConcurrentAtomicWritesOfOneFileAllSucceed)
{
    TemporarySandbox sandbox;
    const std::string path = sandbox.path("Documents/shared.plist");
    ASSERT_TRUE(NSData::writeToFile(Value("version 0"), path, true));
    constexpr int kWrites = 150;
    // Counted by all threads at once, hence atomic, and checked only after they have been joined.
    std::atomic<int> failedWrites { 0 }, partialReads { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // t is captured by copy because the loop changes it while the thread is already running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kWrites; ++i) {
                if (!NSData::writeToFile(Value("version " + std::to_string(t)), path, true))
                    ++failedWrites;
                // Each read also looks for stale temporary files, so it competes with the other
                // threads' writes, whose files must be spared because they are locked.
                std::string seen = read(path);
                // Every version, the first one included, is "version " and one digit, nine
                // characters in all. An empty, cut or mixed read fails one of the two tests.
                if (seen.rfind("version ", 0) != 0 || seen.size() != 9)
                    ++partialReads;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failedWrites.load(), 0);
    EXPECT_EQ(partialReads.load(), 0);
    // After 450 writes only the file itself is left in the folder.
    EXPECT_TRUE(NSFileManager::defaultManager()
                    ->contentsOfDirectoryAtPath(sandbox.path("Documents"), nullptr)
                    .isEqual(Value::array({ Value("shared.plist") })));
}

TEST(NSFileManager, TextFilesInEachEncoding)
{
    TemporarySandbox sandbox;
    const std::string path = sandbox.path("tmp/text");
    struct Case {
        uint32_t encoding;
        std::string text;
        bool writable;
    };
    // The refused rows hold text the encoding cannot express: the Chinese character is outside
    // Latin-1 and the accented letter outside ASCII. In the last row 0xC3 opens a two-byte
    // sequence, but 0x28 cannot continue it, so the text is not valid UTF-8.
    const Case cases[] = {
        { NSString::FileEncodingUTF8, "caf\u00e9 \U0001F600", true },
        { NSString::FileEncodingUTF16, "caf\u00e9 \U0001F600", true },
        { NSString::FileEncodingISOLatin1, "caf\u00e9", true },
        { NSString::FileEncodingISOLatin1, "\u6f22", false },
        { NSString::FileEncodingASCII, "plain", true },
        { NSString::FileEncodingASCII, "caf\u00e9", false },
        { NSString::FileEncodingUTF8, "bad \xC3\x28", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<NSError> error;
        EXPECT_EQ(NSString::writeToFile(c.text, path, true, c.encoding, &error), c.writable);
        if (!c.writable) {
            EXPECT_EQ(error->code(), NSFileWriteInapplicableStringEncodingError);
            // A refused write leaves nothing of this row to read back.
            continue;
        }
        EXPECT_EQ(NSString::stringWithContentsOfFile(path, c.encoding, &error).value_or("<nil>"), c.text);
    }
    // The byte 0xFF occurs nowhere in valid UTF-8, so reading the file as UTF-8 fails. Latin-1
    // gives each byte the character of the same number, so there the same file reads as U+00FF.
    NSData::writeToFile(Value::data({ 'a', 0xFF }), path, true);
    Ref<NSError> error;
    EXPECT_FALSE(NSString::stringWithContentsOfFile(path, NSString::FileEncodingUTF8, &error));
    EXPECT_EQ(error->code(), NSFileReadInapplicableStringEncodingError);
    EXPECT_EQ(NSString::stringWithContentsOfFile(path, NSString::FileEncodingISOLatin1).value_or(""), "a\u00ff");
}

TEST(Sandbox, StandardDirectoriesLiveUnderTheRoot)
{
    TemporarySandbox sandbox;
    EXPECT_EQ(NSHomeDirectory(), sandbox.root());
    // The temporary folder ends in a slash, the home folder does not, so callers can append a name
    // to the former directly.
    EXPECT_EQ(NSTemporaryDirectory(), sandbox.root() + "/tmp/");
    struct Case {
        NSSearchPathDirectory directory;
        const char* relative;
        bool existsAtStart;
    };
    const Case cases[] = {
        { NSDocumentDirectory, "Documents", true },
        { NSLibraryDirectory, "Library", true },
        { NSCachesDirectory, "Library/Caches", true },
        { NSApplicationSupportDirectory, "Library/Application Support", false },
    };
    auto fm = NSFileManager::defaultManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        // The last argument chooses the form: true gives the full path, false keeps the home
        // folder as a tilde, as in ~/Documents.
        auto paths = NSSearchPathForDirectoriesInDomains(c.directory, NSUserDomainMask, true);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths.back(), sandbox.path(c.relative));
        EXPECT_EQ(fm->URLsForDirectory(c.directory, NSUserDomainMask), paths);
        // The lookups above only name a folder. Application Support is still missing after them,
        // so a caller has to create it before writing there.
        EXPECT_EQ(fm->fileExistsAtPath(paths.back()), c.existsAtStart);
        EXPECT_EQ(NSSearchPathForDirectoriesInDomains(c.directory, NSUserDomainMask, false).back(),
            std::string("~/") + c.relative);
        EXPECT_TRUE(NSSearchPathForDirectoriesInDomains(c.directory, NSSystemDomainMask, true).empty());
    }
}

TEST(NSFileManager, PosixFailuresMapToCocoaCodes)
{
    // Permission and space failures cannot be provoked reliably here (tests may run as root on
    // a roomy disk), so check the mapping the operations share.
    using FileErrors::Operation;
    struct Case {
        int posix;
        Operation operation;
        int32_t code;
    };
    // Removing shares the codes of writing, and a used-up quota counts as a full disk. EIO has no
    // code of its own and falls to the unknown error for reading or for writing.
    const Case cases[] = {
        { ENOENT, Operation::Read, NSFileReadNoSuchFileError },
        { ENOENT, Operation::Write, NSFileNoSuchFileError },
        { ENOENT, Operation::Remove, NSFileNoSuchFileError },
        { EACCES, Operation::Read, NSFileReadNoPermissionError },
        { EACCES, Operation::Write, NSFileWriteNoPermissionError },
        { EPERM, Operation::Remove, NSFileWriteNoPermissionError },
        { EEXIST, Operation::Write, NSFileWriteFileExistsError },
        { ENOSPC, Operation::Write, NSFileWriteOutOfSpaceError },
        { EDQUOT, Operation::Write, NSFileWriteOutOfSpaceError },
        { EROFS, Operation::Write, NSFileWriteVolumeReadOnlyError },
        { ENAMETOOLONG, Operation::Read, NSFileReadInvalidFileNameError },
        { EIO, Operation::Read, NSFileReadUnknownError },
        { EIO, Operation::Write, NSFileWriteUnknownError },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.posix);
        EXPECT_EQ(FileErrors::cocoaCode(c.posix, c.operation), c.code);
        // make has to agree with cocoaCode and also carry the path and the original errno, which
        // the Cocoa code alone does not preserve: ENOSPC and EDQUOT share one.
        auto error = FileErrors::make(c.posix, c.operation, "/p");
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->userInfo()[NSFilePathErrorKey].string(), "/p");
        EXPECT_EQ(underlyingCode(error), c.posix);
    }
}
