#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/shippedhelp.h"
#include "storage/recordfile.h"

namespace host {

// The files of the data directory, each spelled one way everywhere; a file that exists under another letter
// case is found all the same. The help file is named by the data directory too.
inline constexpr char kRecipeFile[] = "recipe.sfn";
inline constexpr char kIngredientFile[] = "ingreds.sfn";
inline constexpr char kScratchFile[] = "temp.sfn";
inline constexpr char kHelpFile[] = "RECIPE.HLP";

// Where the program's DOS paths live on this host. The folder SAFFRONEL_HOME stands for the computer's
// drives: drive_c/ is C:, drive_d/ is D:, and so on.
class HostMap {
 public:
  explicit HostMap(std::filesystem::path home);
  // SAFFRONEL_HOME, else ${XDG_DATA_HOME:-$HOME/.local/share}/saffronel. Throws storage::StorageError when
  // none of these is set and the current directory, the last resort, is gone.
  static HostMap fromEnvironment();

  const std::filesystem::path &home() const { return home_; }

  // "C:\SAFFREL\RECIPE.SFN" -> <home>/drive_c/<existing spelling of SAFFREL>/<existing spelling of
  // RECIPE.SFN>. Every component is matched without regard to letter case against what exists
  // (storage::matchNoCase); a missing one keeps the spelling given. A path starting with "/" is a host path
  // as it stands; one without a drive is relative to the current directory. Throws storage::StorageError
  // naming dosPath where a folder holds several entries whose names differ only in letter case, and when the
  // current directory is needed and cannot be had (it was removed).
  std::filesystem::path toHost(std::string_view dosPath) const;

  static std::string windowsDirectory() { return "C:\\WINDOWS"; }
  std::filesystem::path winIni() const;  // WIN.INI in the Windows directory

  // As an installer would: C:\WINDOWS and C:\SAFFREL, when missing, and the program's help file
  // C:\SAFFREL\RECIPE.HLP when none is there. One that is there is replaced only when its SHA-256 is that
  // of an earlier version the program shipped: nobody changed it. Never writes WIN.INI.
  // Throws storage::StorageError when a folder cannot be made or the help file cannot be written.
  void createDefaultFolders(const ShippedHelp &help = shippedHelp()) const;

  // DataPath with its trailing blanks removed, followed directly by the file name. The folders are found
  // as toHost finds them, and it throws as toHost does; the file itself is left as spelt, for the storage
  // layer to find when it opens it.
  storage::DataFile dataFile(std::string_view dataPath, std::string_view fileName) const;

 private:
  std::filesystem::path toHost(std::string_view dosPath, bool matchLast) const;
  std::filesystem::path home_;
};

}  // namespace host
