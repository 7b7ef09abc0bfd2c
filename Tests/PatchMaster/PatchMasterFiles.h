// A made-up PatchMaster set on disk for one test: three files with one base name, or a bundle.
#pragma once

#include <string>

#include "Builders/PatchMasterBuilder.h"
#include "Builders/TempFile.h"

class PatchMasterFiles {
 public:
  PatchMasterFiles(const pmbuild::FileSet& set, bool bundle,
                   ByteOrder headerOrder = ByteOrder::kLittle)
      : dat_(".dat") {
    if (bundle) {
      dat_.Write(pmbuild::Bundle(set, headerOrder));
    } else {
      pmbuild::WriteSeparate(set, Base());
    }
  }
  ~PatchMasterFiles() {
    RemoveFile(dat_.WithExtension(".pul"));
    RemoveFile(dat_.WithExtension(".pgf"));
  }
  const std::wstring& Path() const { return dat_.Path(); }
  std::wstring Base() const { return dat_.WithExtension(""); }
  std::wstring With(const char* extension) const { return dat_.WithExtension(extension); }

 private:
  TempFile dat_;
};
