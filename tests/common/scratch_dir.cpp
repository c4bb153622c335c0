/*
 * Makes the directory with mkdtemp; if that fails, the path stays empty and nothing is removed.
 */
#include "common/scratch_dir.h"

#include <stdlib.h>

#include <filesystem>

ScratchDir::ScratchDir() {
  char templ[] = "/tmp/kestrix-pair-XXXXXX";
  if (mkdtemp(templ) != nullptr) path_ = templ;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}
