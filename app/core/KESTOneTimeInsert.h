#pragma once

#include "foundation/Value.h"

#include <functional>
#include <string>
#include <vector>

class NSManagedObject;
class NSManagedObjectContext;

// A one-time insertion of rows into the application's store (the default bookmarks, the copy of
// the older bookmark store), done once whatever stops the process. The rows are saved together
// with a record of the step in the store's own metadata, in the same transaction; the user-
// defaults flag is written after that save. A launch stopped between the two finds the record
// and only writes the flag, so no row is stored twice; a save that fails records nothing and sets
// no flag, and its rows are taken out of the context again, so the step runs whole at the next
// launch. Main thread.
class KESTOneTimeInsert {
public:
    // Whether the context's store records that the step named `flag` saved its rows.
    static bool isRecordedInStore(const Ref<NSManagedObjectContext>& context, const std::string& flag);

    // Saves the context with the step recorded in its store. On failure logs `failureFormat`
    // with the error's text (`localized`: its localized description, else its description),
    // deletes `inserted` from the context, takes the record back and answers false.
    enum class ErrorText { Description, LocalizedDescription };
    static bool saveRecorded(const Ref<NSManagedObjectContext>& context, const std::string& flag,
        const std::vector<Ref<NSManagedObject>>& inserted, const std::string& failureFormat, ErrorText text);

    // Sets the user-defaults flag and synchronises the defaults.
    static void setFlag(const std::string& flag);

    // Called with the flag after the rows are saved and before the flag is written: a test
    // stops the launch there as a kill would.
    static void setBeforeFlagHookForTesting(std::function<void(const std::string& flag)> hook);
};
