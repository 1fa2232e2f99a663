// The update kit's state file, whatever its bytes, read at the manager's launch: a file whose
// check does not hold is never read (the manager starts as on a fresh install and the file is
// moved aside), and the state written afterwards carries its check.
#include "crashreporter/PMCheckedData.h"
#include "foundation/NSFileManager.h"
#include "foundation/Sandbox.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/KitSession.h"
#include "sdk/HBRUpdateManager.h"

#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KitSession session;
    auto support = NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory, NSUserDomainMask, true);
    std::string directory = (support.empty() ? std::string() : support[0]) + "/net.harborapp.sdk.ios";
    std::string path = directory + "/HBRUpdateManager.plist";
    NSFileManager::defaultManager()->createDirectoryAtPath(directory, true, Value(), nullptr);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    auto manager = session.manager()->updateManager();
    bool checked = PMCheckedData::unwrap(std::span(data, size)).status == PMCheckedData::Status::Good;
    if (!checked) {
        // A file without a holding check is at most the usage file from before the check, which
        // holds the usage time alone.
        fuzzCheck(!manager->companyName() && !manager->versionID() && !manager->versionUUID(),
            "values were read from a file whose check does not hold");
        fuzzCheck(manager->appVersions().size() == 1, "a version list was read from a file whose check does not hold");
    }
    Value written = NSFileManager::defaultManager()->contentsAtPath(path);
    fuzzCheck(written.isData() && PMCheckedData::unwrap(written.bytes()).status == PMCheckedData::Status::Good,
        "the state written at launch does not carry its check");
    return 0;
}
