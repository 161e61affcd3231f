/*
 * Installs a catalogue built from rows of names as the library's loaded state, so that matching
 * can be tested without font files. The constructor saves the current state and the destructor
 * puts it back if the fixture is still installed. Failures in set-up abort, since no test could
 * run without the catalogue.
 */
#include "support/fixture_catalogue.hh"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/alloc.hh"
#include "catalogue/catalogue.hh"
#include "catalogue/library_state.hh"
#include "catalogue/match_index.hh"

namespace vmtest {
namespace {

void copy_name(char *field, const std::string &text) {
  // Longer names are cut to leave room for the terminating null.
  size_t n = text.size() < kEntryNameSize - 1 ? text.size() : kEntryNameSize - 1;
  memcpy(field, text.data(), n);
  field[n] = 0;
}

}  // namespace

FixtureCatalogue::FixtureCatalogue(const std::vector<FaceRow> &rows) {
  FcLibraryState &state = FcState();
  saved_catalogue_ = state.catalogue;
  saved_config_ = state.config;
  catalogue_ = FcCatalogueCreate(rows.size());
  if (!catalogue_) abort();
  for (size_t i = 0; i < rows.size(); i++) {
    FcFontEntry record;
    memset(&record, 0, sizeof record);
    snprintf(record.path, sizeof record.path, "/fixture/%zu.ttf", i);
    copy_name(record.family, rows[i].family);
    copy_name(record.style, rows[i].style);
    FcFontEntry *e = FcCatalogueAppend(catalogue_, &record);
    if (!e) abort();
    entries_.push_back(e);
  }
  // Only the address matters: the destructor compares it to tell whether this fixture is still
  // installed.
  config_ = FcAlloc(1);
  if (!config_) abort();
  if (!FcMatchIndexOf(catalogue_)) abort();
  // One reference belongs to the library state and one to the fixture, so entries_ stays valid
  // even after FcFini drops the first.
  FcCatalogueReference(catalogue_);
  state.catalogue = catalogue_;
  state.config = config_;
}

FixtureCatalogue::~FixtureCatalogue() {
  FcLibraryState &state = FcState();
  // FcFini may have dropped ours already, and a later load may have
  // installed a catalogue of its own.
  if (state.config == config_ && state.catalogue == catalogue_) {
    FcCatalogueRelease(catalogue_);
    FcFree(config_);
    state.catalogue = saved_catalogue_;
    state.config = saved_config_;
  }
  FcCatalogueRelease(catalogue_);
}

void FixtureCatalogue::DropMatchIndex() {
  FcFree(catalogue_->index);
  catalogue_->index = nullptr;
}

int FixtureCatalogue::RowOf(const FcFontEntry *entry) const {
  // Compares addresses, not names, so rows with equal names stay distinct.
  for (size_t i = 0; i < entries_.size(); i++)
    if (entries_[i] == entry) return (int)i;
  return -1;
}

}  // namespace vmtest
