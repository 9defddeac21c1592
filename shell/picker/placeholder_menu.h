#pragma once
// The shell's two submenus, the tools of SIZE and the limits of DETAIL, are shown
// with the file picker: for the time of the submenu one empty file per entry, named
// after the entry with ".QVX", listed with the pattern "*.QVX" and removed again.
#include <string_view>

namespace shell {

constexpr std::string_view kPlaceholderPattern = "*.QVX";

enum class PlaceholderOutcome {
  kMade,          // the submenu made the empty file: it is the submenu's to remove
  kAlreadyThere,  // an entry of that name was there (any letter case): left exactly as it is
  kFailed,        // the file could not be made
};

// Makes the empty file unless an entry of that name is already there.
PlaceholderOutcome CreatePlaceholder(std::string_view name);

// Removes the file when it is there.
bool DeletePlaceholder(std::string_view name);  // false when the file could not be removed

// Called by SIZE and DETAIL around their picker. Create answers false when the menu
// cannot be opened: the user has been told, and nothing made by the attempt is left.
// Delete removes only the files that the submenu made; one it cannot remove is told
// of and removed later (the set's next Create keeps it as its own). Files made
// by a submenu that is still open when the program ends are removed on the way out.
bool CreateToolPlaceholders();
void DeleteToolPlaceholders();
bool CreateDetailPlaceholders();
void DeleteDetailPlaceholders();

}  // namespace shell
