// Where this installation keeps its own files.
//
// The host (the app shell, a test) may name the folder; otherwise the
// environment decides, following the XDG base-directory convention. The folder
// is created, with its missing parents, whenever it is asked for, so callers
// can write into it straight away. The Documents and navigation data folders
// sit below it unless the host names them, and are created the same way.
#include "platform/host/host_env.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace navi::platform {

namespace {

// Folders are created rwxr-xr-x (the process umask may narrow it).
constexpr mode_t kFolderMode = 0755;

// Last resort when neither the environment nor the password database gives a
// home folder: a folder below the working directory.
constexpr const char *kFallbackFolder = "navi-data/";

struct HostFolder {
    std::mutex mutex;
    std::string folder;      // empty: not set by the host
    std::string documents;   // likewise, without a trailing "/"
    std::string naviData;    // likewise
};

HostFolder &hostFolder() {
    // Never destroyed, so that threads still running at exit can use it.
    static HostFolder *state = new HostFolder;
    return *state;
}

std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

// The form documentsFolder() and naviDataFolder() hand out: no trailing "/"
// (the root stays "/").
std::string withoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string envValue(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string homeFolder() {
    std::string home = envValue("HOME");
    if (!home.empty()) {
        return home;
    }
    struct passwd entry {};
    struct passwd *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

std::string defaultFolder() {
    std::string folder = envValue("NAVI_DATA_HOME");
    if (!folder.empty()) {
        return folder;
    }
    // The XDG convention ignores a relative $XDG_DATA_HOME.
    folder = envValue("XDG_DATA_HOME");
    if (!folder.empty() && folder.front() == '/') {
        return withSlash(folder) + "navi";
    }
    folder = homeFolder();
    if (!folder.empty()) {
        return withSlash(folder) + ".local/share/navi";
    }
    return kFallbackFolder;
}

// mkdir -p: creates every missing level; failures are left to the caller's
// later file operations to report.
void createFolders(const std::string &folder) {
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        std::string level = folder.substr(0, slash);
        if (mkdir(level.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            return;
        }
    }
}

// Reads one of the host's folder settings under the lock.
std::string hostSetting(std::string HostFolder::*setting) {
    HostFolder &state = hostFolder();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.*setting;
}

void setHostSetting(std::string HostFolder::*setting, const std::string &folder) {
    HostFolder &state = hostFolder();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.*setting = folder.empty() ? std::string() : withoutSlash(folder);
}

}  // namespace

void setDataFolder(const std::string &folder) {
    HostFolder &state = hostFolder();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.folder = folder.empty() ? std::string() : withSlash(folder);
}

std::string dataFolder() {
    std::string folder;
    {
        HostFolder &state = hostFolder();
        std::lock_guard<std::mutex> lock(state.mutex);
        folder = state.folder;
    }
    if (folder.empty()) {
        folder = withSlash(defaultFolder());
    }
    createFolders(folder);
    return folder;
}

void setDocumentsFolder(const std::string &folder) { setHostSetting(&HostFolder::documents, folder); }

void setNaviDataFolder(const std::string &folder) { setHostSetting(&HostFolder::naviData, folder); }

std::string documentsFolder() {
    std::string folder = hostSetting(&HostFolder::documents);
    if (folder.empty()) {
        folder = dataFolder() + "Documents";
    }
    createFolders(folder + "/");
    return folder;
}

std::string naviDataFolder() {
    std::string folder = hostSetting(&HostFolder::naviData);
    if (folder.empty()) {
        folder = documentsFolder() + "/navi";
    }
    createFolders(folder + "/");
    return folder;
}

}  // namespace navi::platform
