#include "registration/registration.hh"

#include <stdio.h>
#include <string.h>

#include "base/alloc.hh"
#include "platform/file_status.hh"
#include "platform/platform.hh"
#include "platform/store_file.hh"
#include "platform/store_table.hh"
#include "platform/user_profile.hh"
#include "registration/key_listing.hh"

namespace {

constexpr size_t kMaxPathLength = kRegistrationPathSize - 1;
// An edit waits this long for another program's write to the profile:
// registrations are short transactions, and failing would lose the run.
constexpr int kEditWaitMs = 15000;
// The index tables of an edit: registered paths, and the edit's items.
constexpr char kByPath[] = "p";
constexpr char kByKey[] = "k";

// The value completed with the boot drive `drive` ('C') into
// `path`; false (path empty) when it does not fit.
bool complete_path(const char *value, char drive, char path[kRegistrationPathSize]) {
  path[0] = 0;
  size_t length = strlen(value);
  if (value[0] == '\\') {
    if (length + 2 > kMaxPathLength) return false;
    path[0] = drive;
    path[1] = ':';
    memcpy(path + 2, value, length + 1);
    return true;
  }
  if (length > kMaxPathLength) return false;
  memcpy(path, value, length + 1);
  return true;
}

char boot_drive_letter() { return (char)(FcPlatform()->boot_drive() + 64); }

FcRegistrationStatus status_of_listing(uint32_t error) {
  switch (error) {
    case 0:
      return kRegistrationRead;
    case kErrorBufferTooSmall:
      return kRegistrationCut;
    case kErrorStoreBusy:
      return kRegistrationBusy;
    case kErrorStoreForeign:
      return kRegistrationForeign;
    default:
      return kRegistrationUnreadable;
  }
}

FcRegistrationStatus status_of_store(FcStoreStatus status) {
  switch (status) {
    case kStoreOk:
      return kRegistrationRead;
    case kStoreBusy:
      return kRegistrationBusy;
    case kStoreForeign:
      return kRegistrationForeign;
    default:
      return kRegistrationUnreadable;
  }
}

// Room for `count` fonts and `text` bytes of keys and values; false (the
// list left empty) without memory.
bool list_reserve(FcRegistrationList *list, size_t count, size_t text) {
  list->fonts = (FcRegisteredFont *)FcAllocZero(count ? count : 1, sizeof(FcRegisteredFont));
  list->text = (char *)FcAlloc(text);
  if (list->fonts && list->text) return true;
  FcFree(list->fonts);
  FcFree(list->text);
  list->fonts = nullptr;
  list->text = nullptr;
  return false;
}

// Appends a font whose key and value fit the room reserved; `used` is
// the text taken so far.
void list_append(FcRegistrationList *list, size_t *used, const char *key, size_t key_length,
                 const char *value, size_t value_length, char drive) {
  FcRegisteredFont &font = list->fonts[list->count++];
  char *at = list->text + *used;
  memcpy(at, key, key_length);
  at[key_length] = 0;
  font.key = at;
  at += key_length + 1;
  memcpy(at, value, value_length);
  at[value_length] = 0;
  font.value = at;
  *used += key_length + value_length + 2;
  complete_path(font.value, drive, font.path);
}

// Room for `more` bytes after `used` in the listing buffer, which then
// holds the values after the keys; growth doubles.
bool text_room(FcKeyList *text, size_t used, size_t more) {
  if (text->size - used >= more) return true;
  size_t size = text->size * 2;
  while (size - used < more) size *= 2;
  char *grown = (char *)FcRealloc(text->buffer, size);
  if (!grown) return false;
  text->buffer = grown;
  text->size = size;
  return true;
}

enum Appended { kValueAppended, kKeyVanished, kNoRoom };

// Appends the value of the key at `key_at` in the text (up to the value's
// first NUL) at *used.  One string query reads a value that fits a path;
// only a longer one is read again in full.
Appended append_value(FcKeyList *text, size_t *used, size_t key_at) {
  const FcPlatformOps *ops = FcPlatform();
  char value[kRegistrationPathSize + 2];
  size_t written = ops->query_string(kUserProfile, kRegistrationApplication,
                                     text->buffer + key_at, "", value, sizeof value);
  size_t length = strnlen(value, sizeof value - 1);
  if (written < sizeof value) {
    if (!text_room(text, *used, length + 1)) return kNoRoom;
    memcpy(text->buffer + *used, value, length);
  } else {
    size_t size = 0;
    ops->query_data(kUserProfile, kRegistrationApplication, text->buffer + key_at, nullptr,
                    &size);
    if (!text_room(text, *used, size + 1)) return kNoRoom;
    if (!ops->query_data(kUserProfile, kRegistrationApplication, text->buffer + key_at,
                         text->buffer + *used, &size))
      return kKeyVanished;
    length = strnlen(text->buffer + *used, size);
  }
  text->buffer[*used + length] = 0;
  *used += length + 1;
  return kValueAppended;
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

// Registers one item inside the open transaction.
FcStoreStatus add_one(sqlite3 *db, AddIndex *index, FcRegistrationAdd *item) {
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
  // Every row was read inside this transaction, so the first key free in
  // `rows` is free in the file; the insert still refuses to overwrite.
  unsigned limit = index->rows.entry_count + 2;
  for (unsigned attempt = first_attempt(index, hint); attempt <= limit; attempt++) {
    if (!choose_key(&index->rows, hint, item->key, attempt)) continue;
    bool inserted = false;
    FcStoreStatus status = FcStoreFileInsertNew(db, kRegistrationApplication, item->key,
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

// Inside the open transaction: deletes the matched rows and lists them.
FcStoreStatus remove_matched(sqlite3 *db, const FcStoreTable *rows, FcRegistrationRemove *items,
                             size_t count, FcRegistrationList *removed) {
  FcStoreTable by_item;
  FcStoreTableInit(&by_item);
  if (!index_items(items, count, &by_item)) {
    FcStoreTableFree(&by_item);
    return kStoreFailed;
  }
  char drive = boot_drive_letter();
  // Two walks: the first finds the matches and the text they need, the
  // second deletes and lists them.
  size_t longest = 0;
  for (uint32_t i = 0; i < rows->entry_count; i++)
    if (rows->entries[i].data_length > longest) longest = rows->entries[i].data_length;
  unsigned char *hit = (unsigned char *)FcAllocZero(rows->entry_count ? rows->entry_count : 1, 1);
  char *value = (char *)FcAlloc(longest + 1);
  size_t hits = 0, text = 0;
  FcStoreStatus status = hit && value ? kStoreOk : kStoreFailed;
  char path[kRegistrationPathSize];
  for (uint32_t i = 0; status == kStoreOk && i < rows->entry_count; i++) {
    const FcStoreEntry *e = &rows->entries[i];
    size_t length = row_value_length(rows, e);
    memcpy(value, FcStoreEntryData(rows, e), length);
    value[length] = 0;
    complete_path(value, drive, path);
    if (matches(items, count, &by_item, FcStoreEntryKey(rows, e), value, path)) {
      hit[i] = 1;
      hits++;
      text += e->key_length + length + 2;
    }
  }
  FcFree(value);
  FcStoreTableFree(&by_item);
  if (status == kStoreOk && !list_reserve(removed, hits, text)) status = kStoreFailed;
  size_t used = 0;
  for (uint32_t i = 0; status == kStoreOk && i < rows->entry_count; i++) {
    if (!hit[i]) continue;
    const FcStoreEntry *e = &rows->entries[i];
    status = FcStoreFileDeleteKey(db, kRegistrationApplication, FcStoreEntryKey(rows, e));
    list_append(removed, &used, FcStoreEntryKey(rows, e), e->key_length,
                (const char *)FcStoreEntryData(rows, e), row_value_length(rows, e), drive);
  }
  FcFree(hit);
  return status;
}

// Inside the open transaction: registers each item against the rows as
// they are now (after any removal of the same transaction).
FcStoreStatus add_all(sqlite3 *db, FcRegistrationAdd *items, size_t count) {
  AddIndex index;
  FcStoreTableInit(&index.rows);
  FcStoreTableInit(&index.by_path);
  FcStoreTableInit(&index.next_attempt);
  FcStoreStatus status = FcStoreFileReadApplication(db, kRegistrationApplication, &index.rows);
  if (status == kStoreOk && !index_paths(&index.rows, boot_drive_letter(), &index.by_path))
    status = kStoreFailed;
  for (size_t i = 0; status == kStoreOk && i < count; i++) status = add_one(db, &index, &items[i]);
  FcStoreTableFree(&index.rows);
  FcStoreTableFree(&index.by_path);
  FcStoreTableFree(&index.next_attempt);
  return status;
}

// Inside the open transaction: unregisters what the items match.
FcStoreStatus remove_all(sqlite3 *db, FcRegistrationRemove *items, size_t count,
                         FcRegistrationList *removed) {
  FcStoreTable rows;
  FcStoreTableInit(&rows);
  FcStoreStatus status = FcStoreFileReadApplication(db, kRegistrationApplication, &rows);
  if (status == kStoreOk) status = remove_matched(db, &rows, items, count, removed);
  FcStoreTableFree(&rows);
  return status;
}

}  // namespace

FcRegistrationStatus FcRegistrationRead(FcRegistrationList *list) {
  memset(list, 0, sizeof *list);
  char drive = boot_drive_letter();
  FcKeyList text = {(char *)FcAlloc(kKeyListStep), kKeyListStep};
  if (!text.buffer) return list->status = kRegistrationNoMemory;
  list->status = status_of_listing(FcKeyListFill(&text, kUserProfile, kRegistrationApplication));
  size_t count = 0, offset = 0;
  while (FcKeyListNext(&text, &offset)) count++;
  list->text = text.buffer;
  list->fonts = (FcRegisteredFont *)FcAllocZero(count ? count : 1, sizeof(FcRegisteredFont));
  if (!list->fonts) {
    if (list->status == kRegistrationRead) list->status = kRegistrationCut;
    return list->status;
  }
  // The values go after the listing, in the same buffer, which may move:
  // offsets are kept in each font's path field until the text is whole.
  size_t used = offset + 1;
  offset = 0;
  for (size_t i = 0; i < count; i++) {
    const char *key = FcKeyListNext(&text, &offset);
    size_t at[2] = {(size_t)(key - text.buffer), used};
    Appended appended = append_value(&text, &used, at[0]);
    if (appended == kNoRoom) {
      list->status = kRegistrationCut;
      break;
    }
    // A key removed since the listing is simply not registered.
    if (appended == kValueAppended) memcpy(list->fonts[list->count++].path, at, sizeof at);
  }
  list->text = text.buffer;
  for (size_t i = 0; i < list->count; i++) {
    FcRegisteredFont &font = list->fonts[i];
    size_t at[2];
    memcpy(at, font.path, sizeof at);
    font.key = text.buffer + at[0];
    font.value = text.buffer + at[1];
    complete_path(font.value, drive, font.path);
  }
  return list->status;
}

void FcRegistrationListFree(FcRegistrationList *list) {
  FcFree(list->fonts);
  FcFree(list->text);
  memset(list, 0, sizeof *list);
}

bool FcRegistrationLocation(char *buffer, size_t size) { return FcUserProfilePath(buffer, size); }

FcRegistrationStatus FcRegistrationAddBatch(FcRegistrationAdd *items, size_t count) {
  FcRegistrationList removed;
  FcRegistrationStatus status = FcRegistrationEditBatch(nullptr, 0, items, count, &removed);
  FcRegistrationListFree(&removed);
  return status;
}

FcRegistrationStatus FcRegistrationRemoveBatch(FcRegistrationRemove *items, size_t count,
                                               FcRegistrationList *removed) {
  return FcRegistrationEditBatch(items, count, nullptr, 0, removed);
}

FcRegistrationStatus FcRegistrationEditBatch(FcRegistrationRemove *removes, size_t remove_count,
                                             FcRegistrationAdd *adds, size_t add_count,
                                             FcRegistrationList *removed) {
  memset(removed, 0, sizeof *removed);
  for (size_t i = 0; i < remove_count; i++) removes[i].removed = 0;
  FcUserProfileTransaction txn;
  FcStoreStatus status = FcUserProfileBegin(&txn, kEditWaitMs);
  if (status != kStoreOk) return removed->status = status_of_store(status);
  if (remove_count) status = remove_all(txn.db, removes, remove_count, removed);
  if (status == kStoreOk && add_count) status = add_all(txn.db, adds, add_count);
  status = FcUserProfileEnd(&txn, status);
  if (status != kStoreOk) {
    FcRegistrationListFree(removed);
    for (size_t i = 0; i < remove_count; i++) removes[i].removed = 0;
  }
  return removed->status = status_of_store(status);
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
