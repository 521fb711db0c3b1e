#pragma once
// Small shared operations on files and folders, and the error numbers and
// texts of their failures. None keeps state; each catches its own failures
// and gives its documented fallback.
//
// Paths use '/', and a folder is written with its trailing '/', the way the
// program has always kept folders ("C:\DATEN\" is "/home/anna/daten/" here).

#include <QString>

#include <sys/types.h>

// Error numbers the program tells apart (the classic BASIC run-time numbers).
namespace ErrNo {
constexpr int None = 0;
constexpr int BadFileName = 52;
constexpr int FileNotFound = 53;
constexpr int FileExists = 58;
constexpr int DiskFull = 61;
constexpr int TooManyFiles = 67;
constexpr int PermissionDenied = 70; // the file is open or locked elsewhere
constexpr int PathFileAccess = 75; // e.g. a folder of that name exists
constexpr int PathNotFound = 76;
constexpr int DeviceIo = 57;
} // namespace ErrNo

// Maps a POSIX errno onto the program's error number.
int ErrorNumberFromErrno(int err);

// The failures a user meets most, told in German in every message that
// names a failure: the system's or the engine's own text follows in
// parentheses, for the expert and for a search on the web.
enum class ErrorKind {
    Other, // no German text of its own: the system's text alone
    NoSpace,
    NoPermission,
    NotFound,
    Damaged,
    WrongPassword,
    ReadOnly,
    InUse,
};
// The kind of a POSIX errno.
ErrorKind ErrorKindOfErrno(int err);
// The German text of a kind; empty for ErrorKind::Other.
QString ErrorKindText(ErrorKind kind);
// The German text and the other text after it in parentheses
// ("Auf dem Datenträger ist kein Platz mehr frei. (No space left on device)");
// the other text alone for ErrorKind::Other, the German one alone when the
// other is empty.
QString ErrorTextOf(ErrorKind kind, const QString& otherText);
// The system's own error text for a POSIX errno (strerror), as it stands.
QString SystemMessage(int err);
// The text a message shows for a POSIX errno: ErrorTextOf its kind and
// SystemMessage.
QString SystemErrorText(int err);

// Permission bits of a new file: the read and write bits the umask allows
// (0644 under the usual umask 022, 0664 in a folder shared by a group).
mode_t NewFileMode();

// True when a file (not a folder) exists at path; also true when the lookup
// itself fails for another reason than absence.
bool FileExists(const QString& path);

// 0 when a folder can be created (and removed again) in the folder of path,
// otherwise the error number. Probes folder + "ÿÿ", and while that fails with
// ErrNo::PathFileAccess (a folder of that name exists) + "ÿÿ" once more, up to
// four attempts. When all four names are taken (probes left over by a run that
// was killed, or another user's), one more probe of a name of its own
// ("ÿÿ.XXXXXX") decides. A path without '/' probes the current folder.
int TestFolderWritable(const QString& path);
// True when name is one of the probe names TestFolderWritable uses.
bool IsFolderProbeName(const QString& name);

// Attributes 32 (archive: owner may write) and 33 (read-only: no write bits).
constexpr int kAttrArchive = 32;
constexpr int kAttrReadOnly = 33;
// 0 on success, 1 on failure. Acts on the file itself, opened without
// following a symbolic link that IsForeignLink refuses (that fails).
int SetFileAttributes(const QString& path, int attributes);
// The same on an open file.
int SetFileAttributesOf(int fd, int attributes);
// Current attributes in the same terms (32 or 33), -1 on failure.
int GetFileAttributes(const QString& path);

// Symbolic links in folders that others may write. In a folder shared with
// other users (one that is not the user's own with no group or other write
// bits, or root's) any member can plant a link under a name the program is
// about to write. Such a link is followed only when the user owns it.
//
// True when path is a symbolic link that the user does not own in a folder
// that others can write.
bool IsForeignLink(const QString& path);
// True when others than the user (and root) may create or remove entries in
// the folder holding path.
bool FolderWritableByOthers(const QString& path);
// open(2) that never follows a foreign link: it fails with ELOOP instead.
// A link the user may follow is opened through.
int OpenNoForeignLink(const QString& path, int flags, unsigned mode = 0);
// The file's length as decimal text, empty on failure.
QString FileSizeText(const QString& path);

// Free bytes of the file system holding root; 0 on failure.
double FreeDiskSpace(const QString& root);
// The "drive" of a path: the mount point of the file system holding its folder.
QString DriveOf(const QString& path);

// The per-user configuration folder (stands for the Windows folder), with '/'.
QString WindowsFolder();
// The user's data folder with a trailing '/': $XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share/. Holds the addresses of a per-user setup.
QString UserDataFolder();
// A private per-user temp folder (0700, ours, no link), created on demand, with
// '/': "vennacor" in $XDG_RUNTIME_DIR, else "vennacor-<uid>" in the system temp
// folder, else (that name taken by another) a fresh one made for the run;
// the Windows folder when none can be had.
QString TempFolder();
// A private per-user folder (as TempFolder()) whose name every start of this
// user finds again, for what the running instances meet at: "vennacor" in
// $XDG_RUNTIME_DIR, else "vennacor-<uid>" in the system temp folder, else
// (that name taken by another) "vennacor" in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache); empty when none can be had.
QString MeetingFolder();
// The program's folder with '/', and the program file name ("vennacor").
struct ProgramLocation {
    QString folder;
    QString fileName;
};
ProgramLocation ProgramFolder();
// The folder of the program's companion files with '/': the help file, the
// installation's initialisation file and, in local mode, the settings and the
// default database. A program installed into one of the system prefixes the
// build names (VENNACOR_SYSTEM_PREFIXES: /usr, /usr/local), i.e. running as
// <prefix>/bin/vennacor, finds them in <prefix>/share/vennacor/, where the
// install puts them for such a prefix; anywhere else (the build tree's bin/,
// a user's <prefix>/lib/vennacor/) they lie beside the program.
QString CompanionFolder();
// The program file name without extension, first letter upper case: "Vennacor".
QString ProgramName();

// The folder with its trailing '/' (kept as it is when it has one).
QString FolderWithSlash(const QString& folder);

// Short form of a path: the name after the last '/' (names are kept whole here).
QString ShortFileName(const QString& path);
