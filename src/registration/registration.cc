#include "registration/registration.hh"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "base/alloc.hh"
#include "platform/file_status.hh"
#include "platform/platform.hh"
#include "platform/store_table.hh"
#include "platform/user_profile.hh"

// A block of a list's text, its bytes after this header.  The list holds
// its newest block, and each block the one made before it.
struct FcRegistrationText {
  FcRegistrationText *earlier;
  size_t size;  // bytes after the header
  size_t used;
};

namespace {

constexpr size_t kMaxPathLength = kRegistrationPathSize - 1;
// An edit waits this long for another program's write to the profile:
// registrations are short transactions, and failing would lose the run.
constexpr int kEditWaitMs = 15000;
// The index tables of an edit: registered paths, and the edit's items.
constexpr char kByPath[] = "p";
constexpr char kByKey[] = "k";

// The text blocks grow from about 30 fonts to a size whose unused tail,
// at the end of a read, stays small beside the registration.
constexpr size_t kFirstTextBlock = 4096;
constexpr size_t kLargestTextBlock = 256 * 1024;
constexpr size_t kFirstFontRoom = 32;

bool drive_relative(const char *value, size_t length) { return length > 0 && value[0] == '\\'; }

// Bytes of the value of `length` bytes once completed with the boot drive;
// 0 when the completed path would not fit (or the value is empty).
size_t completed_length(const char *value, size_t length) {
  size_t completed = drive_relative(value, length) ? length + 2 : length;
  return completed <= kMaxPathLength ? completed : 0;
}

// Writes the completed path of `completed` bytes (completed_length) and
// its terminator at `path`.
void write_completed(const char *value, size_t length, char drive, size_t completed, char *path) {
  if (completed && drive_relative(value, length)) {
    path[0] = drive;
    path[1] = ':';
    path += 2;
  }
  if (completed) memcpy(path, value, length);
  path[completed ? length : 0] = 0;
}

// The value completed with the boot drive `drive` ('C') into
// `path`; false (path empty) when it does not fit.
bool complete_path(const char *value, char drive, char path[kRegistrationPathSize]) {
  size_t length = strlen(value);
  size_t completed = completed_length(value, length);
  write_completed(value, length, drive, completed, path);
  return completed > 0;
}

char boot_drive_letter() { return (char)(FcPlatform()->boot_drive() + 64); }

// A list being filled: the room its font array has, the drive that
// completes its paths, and whether memory ran out.
struct ListBuilder {
  FcRegistrationList *list;
  size_t room;
  char drive;
  bool paths_only;  // keys and values are not kept
  bool out_of_memory;
};

// `size` bytes at the end of the list's newest text block, starting a
// block when they do not fit; null without memory.
char *text_room(FcRegistrationList *list, size_t size) {
  FcRegistrationText *block = list->text;
  if (!block || block->size - block->used < size) {
    size_t grown = block ? block->size * 2 : kFirstTextBlock;
    if (grown > kLargestTextBlock) grown = kLargestTextBlock;
    if (grown < size) grown = size;
    if (grown > SIZE_MAX - sizeof *block) return nullptr;
    block = (FcRegistrationText *)FcAlloc(sizeof *block + grown);
    if (!block) return nullptr;
    *block = {list->text, grown, 0};
    list->text = block;
  }
  char *at = (char *)(block + 1) + block->used;
  block->used += size;
  return at;
}

char *copy_string(char *at, const char *s, size_t length) {
  memcpy(at, s, length);
  at[length] = 0;
  return at + length + 1;
}

template <typename T>
bool resize(T **array, size_t room) {
  void *grown = FcReallocArray(*array, room, sizeof **array);
  if (grown) *array = (T *)grown;
  return grown != nullptr;
}

// Doubles the room of the list's array: of fonts, or of paths alone.
bool grow_list(ListBuilder *builder) {
  FcRegistrationList *list = builder->list;
  size_t room = builder->room ? builder->room * 2 : kFirstFontRoom;
  bool grown = builder->paths_only ? resize(&list->paths, room) : resize(&list->fonts, room);
  if (grown) builder->room = room;
  return grown;
}

// Appends a font: its key, its value (`value_length` bytes, no NUL among
// them) and its completed path, each terminated, in the list's text; only
// the path for a list of paths.  False, the list unchanged, without memory.
bool append_font(ListBuilder *builder, const char *key, size_t key_length, const char *value,
                 size_t value_length) {
  FcRegistrationList *list = builder->list;
  if (list->count == builder->room && !grow_list(builder)) return false;
  size_t path_length = completed_length(value, value_length);
  size_t named = builder->paths_only ? 0 : key_length + value_length + 2;
  char *at = text_room(list, named + path_length + 1);
  if (!at) return false;
  if (builder->paths_only) {
    list->paths[list->count++] = at;
  } else {
    FcRegisteredFont &font = list->fonts[list->count++];
    font.key = at;
    at = copy_string(at, key, key_length);
    font.value = at;
    at = copy_string(at, value, value_length);
    font.path = at;
  }
  write_completed(value, value_length, builder->drive, path_length, at);
  return true;
}

// One row of the registration's scan; the scan ends when memory runs out.
bool take_row(void *context, const char *key, size_t key_length, const void *data, size_t size) {
  ListBuilder *builder = (ListBuilder *)context;
  const char *value = (const char *)data;
  if (append_font(builder, key, key_length, value, size ? strnlen(value, size) : 0)) return true;
  builder->out_of_memory = true;
  return false;
}

// The stored value of a row, up to its first NUL.
size_t row_value_length(const FcStoreTable *rows, const FcStoreEntry *e) {
  return strnlen((const char *)FcStoreEntryData(rows, e), e->data_length);
}

// A key no row and no earlier item of the edit has: the hint, cut on a
// character boundary so that " #n" fits, then "hint #2", "hint #3"...
bool choose_key(const FcStoreTable *rows, const char *hint, char key[kRegistrationKeySize],
                unsigned attempt) {
  char suffix[16] = "";
  if (attempt > 1) snprintf(suffix, sizeof suffix, " #%u", attempt);
  size_t room = kRegistrationKeySize - 1 - strlen(suffix);
  size_t length = strlen(hint);
  if (length > room) {
    length = room;
    // Back off continuation bytes, so no UTF-8 sequence is cut.
    while (length > 0 && ((unsigned char)hint[length] & 0xC0) == 0x80) length--;
  }
  memcpy(key, hint, length);
  memcpy(key + length, suffix, strlen(suffix) + 1);
  return !FcStoreTableFind(rows, kRegistrationApplication, key);
}

const char *base_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash && slash[1] ? slash + 1 : path;
}

// Indexes every registered path (stored value and completed path) to its
// key, so that a path registered already is seen in constant time.
bool index_paths(const FcStoreTable *rows, char drive, FcStoreTable *by_path) {
  uint32_t app = 0;
  while (app < rows->app_count && strcmp(FcStoreAppName(rows, app), kRegistrationApplication))
    app++;
  if (app == rows->app_count) return true;
  char value[kRegistrationPathSize + 2];
  char path[kRegistrationPathSize];
  for (uint32_t i = rows->apps[app].first; i != kNoStoreEntry; i = rows->entries[i].next) {
    const FcStoreEntry *e = &rows->entries[i];
    const char *key = FcStoreEntryKey(rows, e);
    size_t length = row_value_length(rows, e);
    if (length >= sizeof value) continue;  // too long to match any path we add
    memcpy(value, FcStoreEntryData(rows, e), length);
    value[length] = 0;
    if (!FcStoreTablePut(by_path, kByPath, 1, value, length, key, e->key_length + 1, false))
      return false;
    if (complete_path(value, drive, path) && strcmp(path, value) != 0 &&
        !FcStoreTablePut(by_path, kByPath, 1, path, strlen(path), key, e->key_length + 1, false))
      return false;
  }
  return true;
}

// What an add knows inside its transaction: every row of the
// registration, the registered paths (to their keys), and per key hint the
// attempt to start from, so that many fonts with one hint cost linear time.
struct AddIndex {
  FcStoreTable rows;
  FcStoreTable by_path;
  FcStoreTable next_attempt;
};

unsigned first_attempt(const AddIndex *index, const char *hint) {
  const FcStoreEntry *e = FcStoreTableFind(&index->next_attempt, kByKey, hint);
  unsigned attempt = 1;
  if (e) memcpy(&attempt, FcStoreEntryData(&index->next_attempt, e), sizeof attempt);
  return attempt;
}

// Registers one item inside the edit.
FcStoreStatus add_one(FcProfileEdit *edit, AddIndex *index, FcRegistrationAdd *item) {
  item->key[0] = 0;
  item->outcome = kAddRefused;
  size_t length = item->path ? strlen(item->path) : 0;
  if (length == 0 || length > kMaxPathLength) return kStoreOk;
  if (const FcStoreEntry *known = FcStoreTableFind(&index->by_path, kByPath, item->path)) {
    snprintf(item->key, sizeof item->key, "%s",
             (const char *)FcStoreEntryData(&index->by_path, known));
    item->outcome = kAddRegistered;
    return kStoreOk;
  }
  const char *hint = item->key_hint && *item->key_hint ? item->key_hint : base_name(item->path);
  // Every row was read inside this edit, so the first key free in `rows`
  // is free in the profile; the insert still refuses to overwrite.
  unsigned limit = index->rows.entry_count + 2;
  for (unsigned attempt = first_attempt(index, hint); attempt <= limit; attempt++) {
    if (!choose_key(&index->rows, hint, item->key, attempt)) continue;
    bool inserted = false;
    FcStoreStatus status = FcPlatform()->edit_insert(edit, kRegistrationApplication, item->key,
                                                     item->path, length, &inserted);
    if (status != kStoreOk) return status;
    size_t key_length = strlen(item->key);
    unsigned next = attempt + 1;
    if (!FcStoreTablePut(&index->rows, kRegistrationApplication,
                         sizeof kRegistrationApplication - 1, item->key, key_length, item->path,
                         length, false) ||
        !FcStoreTablePut(&index->next_attempt, kByKey, 1, hint, strlen(hint), &next,
                         sizeof next, false))
      return kStoreFailed;
    if (!inserted) continue;
    if (!FcStoreTablePut(&index->by_path, kByPath, 1, item->path, length, item->key,
                         key_length + 1, false))
      return kStoreFailed;
    item->outcome = kAddAdded;
    return kStoreOk;
  }
  return kStoreFailed;
}

// Whether a directory item covers `path`: the path lies below it.
bool below(const char *dir, const char *path) {
  size_t length = strlen(dir);
  while (length > 1 && dir[length - 1] == '/') length--;
  return length > 0 && strncmp(path, dir, length) == 0 && path[length] == '/';
}

// The items that a row matches, each counted; whether any did.
bool matches(FcRegistrationRemove *items, size_t count, const FcStoreTable *by_item,
             const char *key, const char *value, const char *path) {
  bool matched = false;
  auto count_item = [&](const char *table, const char *name) {
    const FcStoreEntry *e = FcStoreTableFind(by_item, table, name);
    if (!e) return;
    size_t index;
    memcpy(&index, FcStoreEntryData(by_item, e), sizeof index);
    items[index].removed++;
    matched = true;
  };
  count_item(kByKey, key);
  count_item(kByPath, value);
  if (*path && strcmp(path, value) != 0) count_item(kByPath, path);
  for (size_t i = 0; i < count; i++) {
    if (items[i].by != kRemoveBelow || !items[i].what) continue;
    if (below(items[i].what, value) || (*path && below(items[i].what, path))) {
      items[i].removed++;
      matched = true;
    }
  }
  return matched;
}

// Key and path items in a hash, so that each row is matched in constant
// time (directory items are few and scanned).  The first of equal items
// counts the matches.
bool index_items(const FcRegistrationRemove *items, size_t count, FcStoreTable *by_item) {
  for (size_t i = 0; i < count; i++) {
    if (items[i].by == kRemoveBelow || !items[i].what || !*items[i].what) continue;
    const char *table = items[i].by == kRemoveKey ? kByKey : kByPath;
    if (FcStoreTableFind(by_item, table, items[i].what)) continue;
    if (!FcStoreTablePut(by_item, table, 1, items[i].what, strlen(items[i].what), &i, sizeof i,
                         false))
      return false;
  }
  return true;
}

// Inside the edit: deletes the matched rows and lists them.
FcStoreStatus remove_matched(FcProfileEdit *edit, const FcStoreTable *rows,
                             FcRegistrationRemove *items, size_t count,
                             FcRegistrationList *removed) {
  FcStoreTable by_item;
  FcStoreTableInit(&by_item);
  if (!index_items(items, count, &by_item)) {
    FcStoreTableFree(&by_item);
    return kStoreFailed;
  }
  char drive = boot_drive_letter();
  size_t longest = 0;
  for (uint32_t i = 0; i < rows->entry_count; i++)
    if (rows->entries[i].data_length > longest) longest = rows->entries[i].data_length;
  char *value = (char *)FcAlloc(longest + 1);
  FcStoreStatus status = value ? kStoreOk : kStoreFailed;
  ListBuilder builder = {removed, 0, drive, false, false};
  char path[kRegistrationPathSize];
  for (uint32_t i = 0; status == kStoreOk && i < rows->entry_count; i++) {
    const FcStoreEntry *e = &rows->entries[i];
    const char *key = FcStoreEntryKey(rows, e);
    size_t length = row_value_length(rows, e);
    memcpy(value, FcStoreEntryData(rows, e), length);
    value[length] = 0;
    complete_path(value, drive, path);
    if (!matches(items, count, &by_item, key, value, path)) continue;
    status = FcPlatform()->edit_delete(edit, kRegistrationApplication, key);
    if (status == kStoreOk && !append_font(&builder, key, e->key_length, value, length))
      status = kStoreFailed;
  }
  FcFree(value);
  FcStoreTableFree(&by_item);
  return status;
}

// Inside the edit: registers each item against the rows as they are now
// (after any removal of the same edit).
FcStoreStatus add_all(FcProfileEdit *edit, FcRegistrationAdd *items, size_t count) {
  AddIndex index;
  FcStoreTableInit(&index.rows);
  FcStoreTableInit(&index.by_path);
  FcStoreTableInit(&index.next_attempt);
  FcStoreStatus status = FcPlatform()->edit_rows(edit, kRegistrationApplication, &index.rows);
  if (status == kStoreOk && !index_paths(&index.rows, boot_drive_letter(), &index.by_path))
    status = kStoreFailed;
  for (size_t i = 0; status == kStoreOk && i < count; i++)
    status = add_one(edit, &index, &items[i]);
  FcStoreTableFree(&index.rows);
  FcStoreTableFree(&index.by_path);
  FcStoreTableFree(&index.next_attempt);
  return status;
}

// Inside the edit: unregisters what the items match.
FcStoreStatus remove_all(FcProfileEdit *edit, FcRegistrationRemove *items, size_t count,
                         FcRegistrationList *removed) {
  FcStoreTable rows;
  FcStoreTableInit(&rows);
  FcStoreStatus status = FcPlatform()->edit_rows(edit, kRegistrationApplication, &rows);
  if (status == kStoreOk) status = remove_matched(edit, &rows, items, count, removed);
  FcStoreTableFree(&rows);
  return status;
}

// One run's removals and additions, handed to the platform's edit.
struct Edit {
  FcRegistrationRemove *removes;
  size_t remove_count;
  FcRegistrationAdd *adds;
  size_t add_count;
  FcRegistrationList *removed;
};

FcStoreStatus make_edit(void *context, FcProfileEdit *edit) {
  Edit *e = (Edit *)context;
  FcStoreStatus status = kStoreOk;
  if (e->remove_count) status = remove_all(edit, e->removes, e->remove_count, e->removed);
  if (status == kStoreOk && e->add_count) status = add_all(edit, e->adds, e->add_count);
  return status;
}

FcStoreStatus read_list(FcRegistrationList *list, bool paths_only) {
  memset(list, 0, sizeof *list);
  ListBuilder builder = {list, 0, boot_drive_letter(), paths_only, false};
  FcStoreStatus status =
      FcPlatform()->scan_data(kUserProfile, kRegistrationApplication, take_row, &builder);
  // What a scan that failed gave is not the registration.
  if (status != kStoreOk) FcRegistrationListFree(list);
  if (status == kStoreOk && builder.out_of_memory) status = kStoreCut;
  return list->status = status;
}

}  // namespace

FcStoreStatus FcRegistrationRead(FcRegistrationList *list) { return read_list(list, false); }

FcStoreStatus FcRegistrationReadPaths(FcRegistrationList *list) { return read_list(list, true); }

void FcRegistrationListFree(FcRegistrationList *list) {
  FcFree(list->fonts);
  FcFree(list->paths);
  while (FcRegistrationText *block = list->text) {
    list->text = block->earlier;
    FcFree(block);
  }
  memset(list, 0, sizeof *list);
}

bool FcRegistrationLocation(char *buffer, size_t size) { return FcUserProfilePath(buffer, size); }

FcStoreStatus FcRegistrationAddBatch(FcRegistrationAdd *items, size_t count) {
  FcRegistrationList removed;
  FcStoreStatus status = FcRegistrationEditBatch(nullptr, 0, items, count, &removed);
  FcRegistrationListFree(&removed);
  return status;
}

FcStoreStatus FcRegistrationRemoveBatch(FcRegistrationRemove *items, size_t count,
                                        FcRegistrationList *removed) {
  return FcRegistrationEditBatch(items, count, nullptr, 0, removed);
}

FcStoreStatus FcRegistrationEditBatch(FcRegistrationRemove *removes, size_t remove_count,
                                      FcRegistrationAdd *adds, size_t add_count,
                                      FcRegistrationList *removed) {
  memset(removed, 0, sizeof *removed);
  for (size_t i = 0; i < remove_count; i++) removes[i].removed = 0;
  Edit edit = {removes, remove_count, adds, add_count, removed};
  FcStoreStatus status = FcPlatform()->edit_user_profile(kEditWaitMs, make_edit, &edit);
  if (status != kStoreOk) {
    FcRegistrationListFree(removed);
    for (size_t i = 0; i < remove_count; i++) removes[i].removed = 0;
  }
  return removed->status = status;
}

FcPathState FcRegisteredPathState(const FcRegisteredFont *font) {
  if (!font->path[0]) return font->value[0] ? kPathTooLong : kPathMissing;
  switch (FcFileAccessOf(font->path)) {
    case kFileReadable:
      return kPathPresent;
    case kFileDenied:
      return kPathUnreadable;
    case kFileNotRegular:
      return kPathNotFile;
    default:
      return kPathMissing;
  }
}
