// The fuzz targets never need their files to outlast a crash of the machine,
// and waiting for the disk on every save would cut the inputs run per second
// by an order of magnitude. These definitions take the place of the C
// library's for the whole process (the program's own symbols come first when
// the platform library's references are bound), so a save still goes through
// every other step: temporary file, rename, folder.
#include <unistd.h>

extern "C" int fsync(int) { return 0; }
extern "C" int fdatasync(int) { return 0; }
