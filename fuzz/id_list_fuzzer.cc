// The local id list file ("msghistory"), which a crash, a full disk or
// another program may have left in any state.
//
// Property: what is read is written back and read again unchanged, entry
// for entry and in order (no entry lost, split or merged).
#include "fuzz/fuzz_support.h"
#include "pollingengine/core/id_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using orn::engine::IdList;
  const std::string path = orn::fuzz::ScratchRoot() + "/msghistory";
  orn::fuzz::WriteInputFile(path, orn::fuzz::AsText(data, size));

  IdList loaded;
  const bool read = orn::engine::LoadMap(path, &loaded, nullptr);
  FUZZ_CHECK(read == (size != 0));
  for (const auto& [id, expiration] : loaded.entries()) {
    FUZZ_CHECK(IdList::CanStore(id));
    FUZZ_CHECK(!expiration.empty());
  }

  orn::engine::SaveMap(path, loaded);
  IdList again;
  orn::engine::LoadMap(path, &again, nullptr);
  FUZZ_CHECK(again.entries() == loaded.entries());
  FUZZ_CHECK(IdList::Parse(loaded.Serialise()).entries() == loaded.entries());
  return 0;
}
