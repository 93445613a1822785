#pragma once
#include <webkit2/webkit2.h>

#include "platform/linux/file_transfers.h"
#include "platform/linux/write_requests.h"
#include "platform/task_pool.h"

namespace vyt::linux_platform {

// Answers the app scheme's requests for transfer addresses ("/__io/<token>"): a GET streams a
// read's file from its descriptor (never copied into the program's memory) and uses the address
// up; a GET with "?offset=<n>&length=<m>" answers that piece of the file, read on a worker (400
// for a malformed query; see PosixFileTransfers::read_piece for when the address is used up);
// a POST appends its body to a write handle and is answered 204, or 500 with the error text.
// Anything else at such an address is 404. Returns false for other paths. UI thread.
bool serve_transfer_request(WebKitURISchemeRequest* request, PosixFileTransfers& transfers, WriteRequests& writes,
                            TaskPool& tasks);

}  // namespace vyt::linux_platform
