// Files made durable: the one place the engine asks the system to push a
// file's bytes, and a rename, all the way to the disk.
#pragma once

#include <cstdio>
#include <string>

namespace delve::platform {

// Pushes what was written to the file of `stream`, by any writer of that
// file, to the disk. 0, or the errno of the failure.
int sync_to_disk(std::FILE* stream);

// Pushes the folder `path` to the disk, so that a rename into it outlasts a
// power loss. False where the system cannot (some file systems, Windows,
// the browser): the rename is then as durable as the system makes it.
bool sync_folder_to_disk(const std::string& path);

}  // namespace delve::platform
