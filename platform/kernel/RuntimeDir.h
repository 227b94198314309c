// The user's private runtime folder and the socket plumbing that application ports and
// named ports share.
//
// Every socket between processes of this system lives in one folder: $XDG_RUNTIME_DIR/korval/,
// else /tmp/korval-<uid>/. The folder is made with mode 0700 and is used only while it is a
// real directory (not a link) owned by the effective user with no group or other access;
// anything else is refused, so another user can neither reach nor replace our sockets.
// Each accepted connection is checked once more with SO_PEERCRED.
//
// Frame format on a stream socket (write_frame / read_frame):
//   uint32 length, little-endian, then `length` bytes of payload.
// A reader states the largest payload it accepts; a longer length is B_BAD_DATA and the
// stream cannot be resynchronised, so the caller closes the connection.
#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

using team_id = pid_t;

team_id current_team();

// The runtime folder with a trailing '/', made if missing.
// B_PERMISSION_DENIED when the folder exists but is unsafe (a link, another owner, group or
// other access, not a directory); other errors as the file system reports them.
status_t korval_runtime_dir(std::string* path);

// `prefix` + `name` as a socket path in the runtime folder. Bytes of `name` outside
// [A-Za-z0-9._-] are written as %XX, so any name gives one flat file name.
// B_NAME_TOO_LONG when the result does not fit a Unix socket address.
status_t korval_socket_path(const char* prefix, const char* name, std::string* path);

// True when the process on the other end of a connected Unix socket runs as our effective user.
bool peer_is_same_user(int socketFd);

// Stream socket bound and listening at `path` (close-on-exec, non-blocking). A socket file
// left by a process that died is replaced; one that still answers gives B_NAME_IN_USE.
status_t listen_unix_socket(const std::string& path, int* fd);

// Connects to `path` within `timeout` µs (relative), checks that the listener is our user,
// and returns a close-on-exec, non-blocking socket. B_NAME_NOT_FOUND when nobody listens.
status_t connect_unix_socket(const std::string& path, bigtime_t timeout, int* fd);

// One frame, whole or not at all as far as the caller can tell: B_TIMED_OUT after `timeout`
// µs (relative, B_INFINITE_TIMEOUT to wait forever), B_BUSTED_PIPE when the peer went away.
// Never raises SIGPIPE. Works on blocking and non-blocking sockets.
status_t write_frame(int fd, const void* data, size_t size,
                     bigtime_t timeout = B_INFINITE_TIMEOUT);
// B_BAD_DATA for a length above maxSize (nothing of the payload is read), B_BUSTED_PIPE on a
// clean or unclean end of stream, B_TIMED_OUT when the whole frame did not arrive in time.
// `out` is replaced only on success.
status_t read_frame(int fd, std::vector<char>* out, size_t maxSize,
                    bigtime_t timeout = B_INFINITE_TIMEOUT);

// Raw bounded transfers the frame helpers are made of; also used for one-byte acknowledgements.
status_t send_all(int fd, const void* data, size_t size, bigtime_t timeout);
status_t recv_all(int fd, void* data, size_t size, bigtime_t timeout);
