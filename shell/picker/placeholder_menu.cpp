#include "shell/picker/placeholder_menu.h"

#include <span>
#include <string>

#include "machine/dos.h"
#include "machine/runtime.h"
#include "shell/message_box.h"

namespace shell {
namespace {

namespace dos = machine::dos;

// Each set is made and removed in this order.
constexpr std::string_view kToolSet[] = {"ZOOM-IN.QVX", "PIVOT.QVX", "QUERY.QVX", "ZOOM-OUT.QVX", "KEYBOARD.QVX"};
constexpr std::string_view kDetailSet[] = {"768.QVX", "672.QVX", "576.QVX", "480.QVX", "384.QVX",
                                           "288.QVX", "192.QVX", "096.QVX", "048.QVX", "024.QVX"};

// Which files of each set its submenu made itself (or took over from an earlier
// run), by their place in the set. A user's file that happens to carry an entry's
// name stands in for the entry and is never emptied or removed.
struct PlaceholderMenuRecord {
  bool ToolMade[std::size(kToolSet)] = {};
  bool DetailMade[std::size(kDetailSet)] = {};
  bool ExitHandlerInstalled = false;
  machine::runtime::ExitHandler PreviousExitHandler = nullptr;
};
PlaceholderMenuRecord PlaceholderMenu;

// Whether the current directory holds an entry of any kind that the name denotes,
// letters matched without regard to case, or, with exactSpelling, one spelled
// exactly so.
bool EntryThere(std::string_view name, bool exactSpelling) {
  dos::SearchRec rec;
  bool found = false;
  for (int e = dos::FindFirst(name, rec); e == 0 && !found; e = dos::FindNext(rec))
    found = !exactSpelling || rec.name == name;
  dos::FindClose(rec);
  return found;
}

// Whether the entry is a placeholder of an earlier run: spelled as the shell
// spells it, a plain file, and empty. A file with anything in it is the user's.
bool LeftOver(std::string_view name) {
  if (!EntryThere(name, true)) return false;
  dos::FileInfo info = dos::GetInfo(name);
  return info.kind == dos::FileInfo::kRegular && info.size == 0;
}

// Removes what the submenu made. A file that cannot be removed stays marked as
// the shell's own, so that the next submenu of the set, or the end of the
// program, removes it; the user hears of it once, and the shell carries on.
void DeleteSet(std::span<const std::string_view> names, std::span<bool> made) {
  bool failed = false;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!made[i]) continue;
    if (DeletePlaceholder(names[i])) made[i] = false;
    else failed = true;
  }
  if (failed) MessageBox("ERROR:", "Cannot close the menu.", kMessageTime_ms);
}

// The shell can end while a submenu is open (its window closed, a signal, an
// error stop). What the submenu made must go now: left behind, it would show in
// both submenus until the next command of its set takes it away.
void RemoveOpenPlaceholders() {
  machine::runtime::ExitProc = PlaceholderMenu.PreviousExitHandler;
  auto removeMade = [](std::span<const std::string_view> names, std::span<bool> made) {
    for (size_t i = 0; i < names.size(); ++i) {
      // The program is ending already: a removal that fails is not reported.
      if (made[i] && EntryThere(names[i], true)) dos::Erase(names[i]);
      made[i] = false;
    }
  };
  removeMade(kToolSet, PlaceholderMenu.ToolMade);
  removeMade(kDetailSet, PlaceholderMenu.DetailMade);
}

bool CreateSet(std::span<const std::string_view> names, std::span<bool> made) {
  if (!PlaceholderMenu.ExitHandlerInstalled) {
    PlaceholderMenu.PreviousExitHandler = machine::runtime::ExitProc;
    machine::runtime::ExitProc = RemoveOpenPlaceholders;
    PlaceholderMenu.ExitHandlerInstalled = true;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    // Left over from a removal that failed, and still the shell's own.
    if (made[i] && EntryThere(names[i], true)) continue;
    // Left over from a run that ended while its submenu was open (killed, or the
    // power gone): empty, so no one's work is in it. Taken as made now, it goes
    // with the rest of the set.
    made[i] = LeftOver(names[i]);
    if (made[i]) continue;
    PlaceholderOutcome outcome = CreatePlaceholder(names[i]);
    if (outcome == PlaceholderOutcome::kMade) made[i] = true;
    if (outcome == PlaceholderOutcome::kFailed) {
      // A folder the shell cannot write to must not end the session: the menu
      // stays shut and leaves nothing behind.
      DeleteSet(names, made);
      MessageBox("ERROR:", "Cannot open the menu.", kMessageTime_ms);
      return false;
    }
  }
  return true;
}

}  // namespace

PlaceholderOutcome CreatePlaceholder(std::string_view name) {
  if (EntryThere(name, false)) return PlaceholderOutcome::kAlreadyThere;
  // Made new and exclusively: an entry that appeared meanwhile, a link or a pipe,
  // is never written through.
  dos::File file;
  int e = dos::CreateNew(name, file);
  if (e == dos::kFileExists) return PlaceholderOutcome::kAlreadyThere;
  if (e != 0) return PlaceholderOutcome::kFailed;
  if (dos::Close(file) != 0) {
    dos::Erase(name);
    return PlaceholderOutcome::kFailed;
  }
  return PlaceholderOutcome::kMade;
}

bool DeletePlaceholder(std::string_view name) {
  // Only the spelling the shell made: a file that differs from it in letter case
  // only is someone else's.
  if (!EntryThere(name, true)) return true;
  return dos::Erase(name) == 0;
}

bool CreateToolPlaceholders() { return CreateSet(kToolSet, PlaceholderMenu.ToolMade); }
void DeleteToolPlaceholders() { DeleteSet(kToolSet, PlaceholderMenu.ToolMade); }
bool CreateDetailPlaceholders() { return CreateSet(kDetailSet, PlaceholderMenu.DetailMade); }
void DeleteDetailPlaceholders() { DeleteSet(kDetailSet, PlaceholderMenu.DetailMade); }

}  // namespace shell
