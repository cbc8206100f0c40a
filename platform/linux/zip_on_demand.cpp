// The libzip functions this program calls, each handing the call to
// libzip.so.4 once it is loaded: only unpacking an update needs it, long
// after start (see on_demand_library.hpp). The signatures are zip.h's own,
// so a mismatch does not compile.
#include <zip.h>

#include "platform/linux/on_demand_library.hpp"

namespace {

// The names that become members of Zip. A wrapper below that calls a name not listed here does not
// compile, as the table then has no such member.
#define ZELVOR_ZIP_FUNCTIONS(X)                                                                                     \
  X(zip_discard) X(zip_error_fini) X(zip_error_init) X(zip_error_strerror) X(zip_fclose)                            \
  X(zip_file_get_external_attributes) X(zip_file_strerror) X(zip_fopen_index) X(zip_fread) X(zip_get_name)          \
  X(zip_get_num_entries) X(zip_open_from_source) X(zip_source_buffer_create) X(zip_source_free) X(zip_stat_index)   \
  X(zip_stat_init) X(zip_strerror)

struct Zip {
  // Must stay ahead of the function pointers: members are initialised in order of declaration, and
  // each pointer's initialiser looks its name up in this one.
  zelvor::linux_loader::OnDemandLibrary library{"libzip.so.4"};
  ZELVOR_ZIP_FUNCTIONS(ZELVOR_ON_DEMAND_FUNCTION)
};

const Zip& loadedZip() {
  // Built by the first wrapper call, while other threads that arrive meanwhile wait. All the
  // listed names are looked up then, so a missing one ends the process at the first libzip call,
  // even a call to another function. Nothing closes the library, so the pointers stay good until
  // the process ends.
  static const Zip loaded;
  return loaded;
}

}  // namespace

extern "C" {

// Here and below, the name after loadedZip() is the table's pointer, not the wrapper itself, so
// the call does not recurse. The pointer came from a lookup on libzip's own handle, which does not
// search this program's definitions.
void zip_discard(zip_t* archive) { loadedZip().zip_discard(archive); }
void zip_error_fini(zip_error_t* error) { loadedZip().zip_error_fini(error); }
void zip_error_init(zip_error_t* error) { loadedZip().zip_error_init(error); }
const char* zip_error_strerror(zip_error_t* error) { return loadedZip().zip_error_strerror(error); }
int zip_fclose(zip_file_t* file) { return loadedZip().zip_fclose(file); }
int zip_file_get_external_attributes(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_uint8_t* system,
                                     zip_uint32_t* attributes) {
  return loadedZip().zip_file_get_external_attributes(archive, index, flags, system, attributes);
}
const char* zip_file_strerror(zip_file_t* file) { return loadedZip().zip_file_strerror(file); }
zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
  return loadedZip().zip_fopen_index(archive, index, flags);
}
zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t length) {
  return loadedZip().zip_fread(file, buffer, length);
}
const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
  return loadedZip().zip_get_name(archive, index, flags);
}
zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags) { return loadedZip().zip_get_num_entries(archive, flags); }
zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error) {
  return loadedZip().zip_open_from_source(source, flags, error);
}
// With freeWhenDone 0 the buffer stays the caller's and must outlive the source; otherwise libzip
// frees it.
zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t length, int freeWhenDone, zip_error_t* error) {
  return loadedZip().zip_source_buffer_create(data, length, freeWhenDone, error);
}
void zip_source_free(zip_source_t* source) { loadedZip().zip_source_free(source); }
int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat) {
  return loadedZip().zip_stat_index(archive, index, flags, stat);
}
void zip_stat_init(zip_stat_t* stat) { loadedZip().zip_stat_init(stat); }
const char* zip_strerror(zip_t* archive) { return loadedZip().zip_strerror(archive); }

}  // extern "C"
