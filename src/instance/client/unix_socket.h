#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <optional>
#include <string>

#include "common/posix.h"

namespace quellon::instance {

// Empty when the path does not fit into a socket address.
std::optional<sockaddr_un> unix_address(const std::string& path);

// A close-on-exec Unix-domain stream socket; invalid (errno set) on failure.
UniqueFd unix_stream_socket();

// The user id of the process at the other end of a connected Unix-domain socket.
std::optional<uid_t> peer_uid(int fd);

}  // namespace quellon::instance
