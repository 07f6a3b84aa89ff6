#include "platform/qt/event_sound.h"

#include <canberra.h>
// Before Qt's headers: Qt's keyword macros would clash with GLib's.
#include <gio/gio.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace platform::qt {
namespace {

constexpr const char* kThemeEvent = "bell";        // the sound theme's bell
constexpr const char* kOwnEvent = "drilva-bell";   // our own sound, under a name of its own
constexpr int kMaxPending = 4;                     // beeps waiting beyond this are dropped
constexpr std::chrono::seconds kStopTimeout{2};    // longest wait for the thread at the end

// libcanberra and GIO, opened on the sound's thread when the sound is first
// opened rather than linked: loading them (and what they load) at start-up
// would cost the first window several milliseconds.
struct SoundLibraries {
  decltype(&ca_context_create) contextCreate = nullptr;
  decltype(&ca_context_change_props) contextChangeProps = nullptr;
  decltype(&ca_context_open) contextOpen = nullptr;
  decltype(&ca_context_cache) contextCache = nullptr;
  decltype(&ca_context_play_full) contextPlayFull = nullptr;
  decltype(&ca_context_destroy) contextDestroy = nullptr;
  decltype(&ca_proplist_create) proplistCreate = nullptr;
  decltype(&ca_proplist_sets) proplistSets = nullptr;
  decltype(&ca_proplist_destroy) proplistDestroy = nullptr;
  decltype(&g_settings_schema_source_get_default) schemaSourceDefault = nullptr;
  decltype(&g_settings_schema_source_lookup) schemaSourceLookup = nullptr;
  decltype(&g_settings_schema_has_key) schemaHasKey = nullptr;
  decltype(&g_settings_schema_unref) schemaUnref = nullptr;
  decltype(&g_settings_new_full) settingsNewFull = nullptr;
  decltype(&g_settings_get_boolean) settingsGetBoolean = nullptr;
  decltype(&g_settings_get_string) settingsGetString = nullptr;
  decltype(&g_object_unref) objectUnref = nullptr;
  decltype(&g_free) free = nullptr;
  bool canberra = false;  // every libcanberra function was found
  bool gio = false;       // every GIO function was found
};

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
  function = library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
  return function != nullptr;
}

// The libraries, opened once for the run (never closed: the sound server's
// client may keep threads of its own).
const SoundLibraries& Libraries() {
  static const SoundLibraries libraries = [] {
    SoundLibraries l;
    void* canberra = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
    l.canberra = Resolve(canberra, "ca_context_create", l.contextCreate) &&
                 Resolve(canberra, "ca_context_change_props", l.contextChangeProps) &&
                 Resolve(canberra, "ca_context_open", l.contextOpen) &&
                 Resolve(canberra, "ca_context_cache", l.contextCache) &&
                 Resolve(canberra, "ca_context_play_full", l.contextPlayFull) &&
                 Resolve(canberra, "ca_context_destroy", l.contextDestroy) &&
                 Resolve(canberra, "ca_proplist_create", l.proplistCreate) &&
                 Resolve(canberra, "ca_proplist_sets", l.proplistSets) &&
                 Resolve(canberra, "ca_proplist_destroy", l.proplistDestroy);
    void* gio = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    l.gio = Resolve(gio, "g_settings_schema_source_get_default", l.schemaSourceDefault) &&
            Resolve(gio, "g_settings_schema_source_lookup", l.schemaSourceLookup) &&
            Resolve(gio, "g_settings_schema_has_key", l.schemaHasKey) &&
            Resolve(gio, "g_settings_schema_unref", l.schemaUnref) &&
            Resolve(gio, "g_settings_new_full", l.settingsNewFull) &&
            Resolve(gio, "g_settings_get_boolean", l.settingsGetBoolean) &&
            Resolve(gio, "g_settings_get_string", l.settingsGetString) &&
            Resolve(gio, "g_object_unref", l.objectUnref) &&  // GIO's own dependencies
            Resolve(gio, "g_free", l.free);
    return l;
  }();
  return libraries;
}

}  // namespace

struct EventSound::Shared {
  std::string ownSound;
  DesktopSoundSettings desktop;
  std::function<void()> failed;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  int pending = 0;     // sounds asked for and not yet played
  bool stop = false;   // the owner is going away
  bool ready = false;  // the device was opened (or found unavailable)
  bool done = false;   // the thread has finished
  std::atomic<SoundState> state{SoundState::Usable};

  ca_context* context = nullptr;
  const char* event = kThemeEvent;  // the event played: the theme's or our own
  bool cached = false;              // the server keeps the sound

  void Run();
  bool Open();
  int PlayOnce();
  void Close();
};

bool EventSound::Shared::Open() {
  // Here rather than at start-up: the program's first window need not wait for it.
  desktop = ReadDesktopSoundSettings();
  if (!desktop.eventSounds) return false;
  const SoundLibraries& ca = Libraries();
  if (!ca.canberra) return false;
  if (ca.contextCreate(&context) != CA_SUCCESS) return false;
  ca.contextChangeProps(context, CA_PROP_APPLICATION_NAME, "Drilva", CA_PROP_APPLICATION_ID,
                        "drilva", CA_PROP_APPLICATION_ICON_NAME, "drilva", nullptr);
  if (!desktop.themeName.empty()) {
    ca.contextChangeProps(context, CA_PROP_CANBERRA_XDG_THEME_NAME, desktop.themeName.c_str(),
                          nullptr);
  }
  if (ca.contextOpen(context) != CA_SUCCESS) return false;
  // Cached in the sound server now, so that the first beep is not late. A theme
  // without a bell gives way to our own sound. A sound the server cannot keep
  // (some theme files cannot be cached, some devices keep no cache) is played
  // from its file each time.
  int result = ca.contextCache(context, CA_PROP_EVENT_ID, kThemeEvent, nullptr);
  if (result == CA_ERROR_NOTFOUND) {
    if (ownSound.empty()) return false;
    event = kOwnEvent;
    result = ca.contextCache(context, CA_PROP_EVENT_ID, kOwnEvent, CA_PROP_MEDIA_FILENAME,
                             ownSound.c_str(), nullptr);
    if (result == CA_ERROR_NOTFOUND) return false;
  }
  cached = result == CA_SUCCESS;
  return true;
}

int EventSound::Shared::PlayOnce() {
  const SoundLibraries& ca = Libraries();
  ca_proplist* props = nullptr;
  if (ca.proplistCreate(&props) != CA_SUCCESS) return CA_ERROR_OOM;
  ca.proplistSets(props, CA_PROP_EVENT_ID, event);
  ca.proplistSets(props, CA_PROP_EVENT_DESCRIPTION, "Bell");
  ca.proplistSets(props, CA_PROP_CANBERRA_CACHE_CONTROL, cached ? "permanent" : "never");
  if (!ownSound.empty()) ca.proplistSets(props, CA_PROP_MEDIA_FILENAME, ownSound.c_str());
  int result = ca.contextPlayFull(context, 0, props, nullptr, nullptr);
  ca.proplistDestroy(props);
  return result;
}

void EventSound::Shared::Close() {
  if (context) Libraries().contextDestroy(context);
  context = nullptr;
}

void EventSound::Shared::Run() {
  const bool opened = Open();
  if (!opened) {
    state = SoundState::Unavailable;
    Close();
  }
  std::unique_lock lock(mutex);
  ready = true;
  changed.notify_all();
  for (;;) {
    changed.wait(lock, [&] { return stop || pending > 0; });
    if (stop) break;
    --pending;
    lock.unlock();
    const bool played = opened && PlayOnce() == CA_SUCCESS;
    lock.lock();
    if (!played && failed && !stop) failed();
  }
  lock.unlock();
  Close();
  lock.lock();
  done = true;
  changed.notify_all();
}

EventSound::EventSound(std::string ownSound, std::function<void()> failed)
    : shared_(std::make_shared<Shared>()) {
  shared_->ownSound = std::move(ownSound);
  shared_->failed = std::move(failed);
  // The thread keeps the shared state alive: it may outlive us if the server hangs.
  // failed is only ever called with the mutex held, and never after stop.
  std::thread([shared = shared_] { shared->Run(); }).detach();
}

EventSound::~EventSound() {
  std::unique_lock lock(shared_->mutex);
  shared_->stop = true;
  shared_->changed.notify_all();
  // A sound server that stopped answering must not hold up the end of the program.
  shared_->failed = nullptr;
  shared_->changed.wait_for(lock, kStopTimeout, [&] { return shared_->done; });
}

SoundState EventSound::State() const { return shared_->state; }

void EventSound::Play() {
  std::lock_guard lock(shared_->mutex);
  shared_->pending = std::min(shared_->pending + 1, kMaxPending);
  shared_->changed.notify_all();
}

bool EventSound::WaitUntilReady(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, timeout, [&] { return shared_->ready; });
}

DesktopSoundSettings ReadDesktopSoundSettings() {
  DesktopSoundSettings result;
  const SoundLibraries& gio = Libraries();
  if (!gio.gio) return result;
  GSettingsSchemaSource* source = gio.schemaSourceDefault();
  if (!source) return result;
  // Looked up first: GSettings ends the program for a schema that is not installed.
  GSettingsSchema* schema = gio.schemaSourceLookup(source, "org.gnome.desktop.sound", TRUE);
  if (!schema) return result;
  GSettings* settings = gio.settingsNewFull(schema, nullptr, nullptr);
  if (gio.schemaHasKey(schema, "event-sounds"))
    result.eventSounds = gio.settingsGetBoolean(settings, "event-sounds");
  if (gio.schemaHasKey(schema, "theme-name")) {
    gchar* theme = gio.settingsGetString(settings, "theme-name");
    if (theme) result.themeName = theme;
    gio.free(theme);
  }
  gio.objectUnref(settings);
  gio.schemaUnref(schema);
  return result;
}

std::string FindOwnBellSound() {
  const QString relative = QStringLiteral("drilva/sounds/bell.wav");
  const QString programDir = QCoreApplication::applicationDirPath();
  // The program's own prefix first, then the build tree, then the data directories.
  QStringList candidates = {programDir + QStringLiteral("/../share/") + relative,
                            programDir + QStringLiteral("/share/") + relative};
  QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative);
  if (!installed.isEmpty()) candidates << installed;
  for (const QString& path : candidates) {
    QFileInfo info(path);
    if (info.isFile() && info.isReadable()) return info.canonicalFilePath().toStdString();
  }
  return {};
}

}  // namespace platform::qt
