/* A component library written in C: its object and interface tables are laid out by hand, slot
 * by slot, from the tables of include/component, so it carries no C++ type information at all.
 *
 * One class, "CEcho", with three methods that return a value:
 *   0 "Echo" (1 parameter): a copy of the parameter, its buffer newly allocated;
 *   1 "BadNarrow" (no parameter): the narrow text "ab" followed by the byte 0xFF, which is
 *     no UTF-8;
 *   2 "HeapMapped" (no parameter): the 32-bit integer count of bytes that malloc mapped afresh
 *     for a block of 1 MiB asked for right after one was freed: 0 where malloc's threshold for
 *     fresh mappings follows the blocks freed, as it does in a process that left it alone. */
#include <malloc.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>

#define EXPORT __attribute__((visibility("default")))

enum { kTypeInt32 = 3, kTypeNarrowText = 8, kTypeText = 22, kTypeBinary = 23 };

/* The 64-byte value record. */
struct Variant {
  union {
    int32_t int32Value;
    double doubleValue;
    struct {
      void *pointer;
      uint32_t count;
    } buffer;
    /* Pads the union to 56 bytes, wherever the largest member ends: 56 + 4 reserved + 2 for the
       type + 2 at the tail make 64, with `type` at 56 + 4 = 60. */
    uint8_t valueBytes[56];
  } value;
  uint8_t reserved[4];
  uint16_t type;
  uint16_t reservedTail;
};

_Static_assert(sizeof(struct Variant) == 64, "Variant is 64 bytes");
_Static_assert(offsetof(struct Variant, value.buffer.count) == 8, "count at offset 8");
_Static_assert(offsetof(struct Variant, type) == 60, "type code at offset 60");

/* The host's allocator: two destructor slots, then Allocate and Deallocate. */
struct MemoryManager;
/* Mirrors the virtual table a C++ compiler lays out under the Itanium ABI, where a virtual
   destructor takes two slots. Slots are found by position, so reordering or omitting a member
   makes the calls behind it land in the wrong function. */
struct MemoryManagerTable {
  void (*destructor)(struct MemoryManager *self);
  void (*deletingDestructor)(struct MemoryManager *self);
  bool (*allocate)(struct MemoryManager *self, void **block, unsigned long size);
  void (*deallocate)(struct MemoryManager *self, void **block);
};
struct MemoryManager {
  const struct MemoryManagerTable *table;
};

struct CEcho;

/* Interface at offset 0: slots 0 and 1 are the destructors, which the host never calls. */
struct CoreTable {
  void (*destructor)(struct CEcho *self);
  void (*deletingDestructor)(struct CEcho *self);
  bool (*initialize)(struct CEcho *self, void *host);
  bool (*setAllocator)(struct CEcho *self, struct MemoryManager *memory);
  long (*queryVersion)(struct CEcho *self);
  void (*shutdown)(struct CEcho *self);
};

/* Interface at offset 8; `self` points 8 bytes into the object. */
struct MembersTable {
  void (*destructor)(void *self);
  void (*deletingDestructor)(void *self);
  bool (*queryExtensionName)(void *self, char16_t **name);
  long (*countProperties)(void *self);
  long (*lookupProperty)(void *self, const char16_t *name);
  const char16_t *(*queryPropertyName)(void *self, long number, long alias);
  bool (*readProperty)(void *self, long number, struct Variant *out);
  bool (*writeProperty)(void *self, long number, struct Variant *in);
  bool (*canReadProperty)(void *self, long number);
  bool (*canWriteProperty)(void *self, long number);
  long (*countMethods)(void *self);
  long (*lookupMethod)(void *self, const char16_t *name);
  const char16_t *(*queryMethodName)(void *self, long number, long alias);
  long (*countParams)(void *self, long method);
  bool (*queryParamDefault)(void *self, long method, long position, struct Variant *out);
  bool (*returnsValue)(void *self, long method);
  bool (*invokeProcedure)(void *self, long method, struct Variant *params, long count);
  bool (*invokeFunction)(void *self, long method, struct Variant *result, struct Variant *params,
                         long count);
};

/* Interfaces at offsets 16 and 24: the locale and the language code. */
struct TextTable {
  void (*destructor)(void *self);
  void (*deletingDestructor)(void *self);
  void (*apply)(void *self, const char16_t *text);
};

/* The first four fields are the object's interfaces, one table pointer of 8 bytes each, at offsets
   0, 8, 16 and 24. Their order is part of the binary contract; private state such as `host` and
   `memory` may only follow after them. */
struct CEcho {
  const struct CoreTable *core;
  const struct MembersTable *members;
  const struct TextTable *locale;
  const struct TextTable *language;
  void *host;
  struct MemoryManager *memory;
};

_Static_assert(offsetof(struct CEcho, members) == 8, "members interface at offset 8");
_Static_assert(offsetof(struct CEcho, language) == 24, "language interface at offset 24");

enum { kEcho = 0, kBadNarrow = 1, kHeapMapped = 2, kMethodCount = 3 };
static const char16_t *const kMethodNames[kMethodCount] = {u"Echo", u"BadNarrow", u"HeapMapped"};
static const long kParamCounts[kMethodCount] = {1, 0, 0};
static const char16_t kClassName[] = u"CEcho";

/* The host calls the members slots with the address of the `members` field. Taking off its offset
   of 8 gives the start of the object, without which `memory` would be read from the wrong place. */
static struct CEcho *FromMembers(void *self) {
  return (struct CEcho *)((char *)self - offsetof(struct CEcho, members));
}

static bool SameText(const char16_t *a, const char16_t *b) {
  if (a == NULL || b == NULL) return false;
  /* Stops at the first difference or at the end of `a`. The final comparison is then true only if
     both texts ended together: "Echo" against "Echoes" stops at 0 versus 'e' and fails. */
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

/* A block of `size` bytes (and two zero bytes beyond) from the host's allocator, or NULL. */
static void *Allocate(struct CEcho *object, size_t size) {
  void *block = NULL;
  /* Before SetAllocator has run there is nothing to allocate with, so whatever needs a buffer
     fails instead of falling back to malloc, whose blocks do not come from the host. */
  if (object->memory == NULL) return NULL;
  if (!object->memory->table->allocate(object->memory, &block, (unsigned long)size)) return NULL;
  return block;
}

static void NoDestructor(void *self) { (void)self; }
/* The same no-op with the parameter type of the core table's slots. DestroyObject frees the
   object, so the destructor slots have nothing to do. */
static void NoCoreDestructor(struct CEcho *self) { (void)self; }

static bool Initialize(struct CEcho *self, void *host) {
  self->host = host;
  return true;
}
static bool SetAllocator(struct CEcho *self, struct MemoryManager *memory) {
  self->memory = memory;
  return true;
}
static long QueryVersion(struct CEcho *self) {
  (void)self;
  return 2000;
}
static void Shutdown(struct CEcho *self) { (void)self; }

static bool QueryExtensionName(void *self, char16_t **name) {
  /* Asks for 12 - 2 = 10 bytes, the five letters of "CEcho". The copy below is 12 bytes long: its
     terminator fills the two spare bytes that Allocate describes. */
  char16_t *text = Allocate(FromMembers(self), sizeof kClassName - sizeof(char16_t));
  if (text == NULL) return false;
  memcpy(text, kClassName, sizeof kClassName);
  *name = text;
  return true;
}
static long CountProperties(void *self) {
  (void)self;
  return 0;
}
static long LookupProperty(void *self, const char16_t *name) {
  (void)self;
  (void)name;
  return -1;
}
static const char16_t *QueryPropertyName(void *self, long number, long alias) {
  (void)self;
  (void)number;
  (void)alias;
  return NULL;
}
static bool ReadProperty(void *self, long number, struct Variant *out) {
  (void)self;
  (void)number;
  (void)out;
  return false;
}
static bool WriteProperty(void *self, long number, struct Variant *in) {
  (void)self;
  (void)number;
  (void)in;
  return false;
}
static bool CanProperty(void *self, long number) {
  (void)self;
  (void)number;
  return false;
}
static long CountMethods(void *self) {
  (void)self;
  return kMethodCount;
}
static long LookupMethod(void *self, const char16_t *name) {
  (void)self;
  for (long i = 0; i < kMethodCount; ++i) {
    if (SameText(name, kMethodNames[i])) return i;
  }
  return -1;
}
static const char16_t *QueryMethodName(void *self, long number, long alias) {
  (void)self;
  (void)alias;
  return number >= 0 && number < kMethodCount ? kMethodNames[number] : NULL;
}
static long CountParams(void *self, long method) {
  (void)self;
  return method >= 0 && method < kMethodCount ? kParamCounts[method] : 0;
}
static bool QueryParamDefault(void *self, long method, long position, struct Variant *out) {
  (void)self;
  (void)method;
  (void)position;
  (void)out;
  return false;
}
static bool ReturnsValue(void *self, long method) {
  (void)self;
  return method >= 0 && method < kMethodCount;
}
static bool InvokeProcedure(void *self, long method, struct Variant *params, long count) {
  (void)self;
  (void)method;
  (void)params;
  (void)count;
  return false;
}

/* `*to` becomes a copy of `*from` with a buffer of its own; an empty buffer stays without one. */
static bool CopyVariant(struct CEcho *object, const struct Variant *from, struct Variant *to) {
  *to = *from;
  size_t size = 0;
  switch (from->type) {
    case kTypeText:
      /* `count` is in UTF-16 units for text but in bytes for binary data: a count of 3 means 6
         bytes here and 3 below. */
      size = (size_t)from->value.buffer.count * sizeof(char16_t);
      break;
    case kTypeBinary:
      size = from->value.buffer.count;
      break;
    default:
      return true;
  }
  /* Drops the pointer taken over by the struct copy before anything can fail, so the two records
     do not share a buffer and the host cannot release one block twice. */
  to->value.buffer.pointer = NULL;
  if (from->value.buffer.count == 0 || from->value.buffer.pointer == NULL) return true;
  to->value.buffer.pointer = Allocate(object, size);
  if (to->value.buffer.pointer == NULL) {
    to->type = 0;
    return false;
  }
  memcpy(to->value.buffer.pointer, from->value.buffer.pointer, size);
  return true;
}

static int32_t HeapMapped(void) {
  enum { kBlock = 1 << 20 };
  /* Volatile, so that the compiler keeps each malloc and free. */
  void *volatile first = malloc(kBlock);
  free(first);
  const size_t before = mallinfo2().hblkhd;
  void *volatile second = malloc(kBlock);
  const size_t after = mallinfo2().hblkhd;
  free(second);
  return after > before ? (int32_t)(after - before) : 0;
}

static bool InvokeFunction(void *self, long method, struct Variant *result, struct Variant *params,
                           long count) {
  struct CEcho *object = FromMembers(self);
  static const char kBadNarrowText[] = "ab\xFF";
  switch (method) {
    case kEcho:
      return count >= 1 && CopyVariant(object, &params[0], result);
    case kBadNarrow: {
      char *text = Allocate(object, sizeof kBadNarrowText - 1);
      if (text == NULL) return false;
      memcpy(text, kBadNarrowText, sizeof kBadNarrowText - 1);
      result->type = kTypeNarrowText;
      result->value.buffer.pointer = text;
      result->value.buffer.count = sizeof kBadNarrowText - 1;
      return true;
    }
    case kHeapMapped:
      result->type = kTypeInt32;
      result->value.int32Value = HeapMapped();
      return true;
    default:
      return false;
  }
}

static void ApplyText(void *self, const char16_t *text) {
  (void)self;
  (void)text;
}

static const struct CoreTable kCoreTable = {
    NoCoreDestructor, NoCoreDestructor, Initialize, SetAllocator, QueryVersion, Shutdown,
};
/* Positional initializers: each function has to stand at the slot of its pointer in MembersTable.
   CanProperty appears twice because reading and writing are refused alike. */
static const struct MembersTable kMembersTable = {
    NoDestructor,      NoDestructor,    QueryExtensionName, CountProperties, LookupProperty,
    QueryPropertyName, ReadProperty,    WriteProperty,      CanProperty,     CanProperty,
    CountMethods,      LookupMethod,    QueryMethodName,    CountParams,     QueryParamDefault,
    ReturnsValue,      InvokeProcedure, InvokeFunction,
};
static const struct TextTable kTextTable = {NoDestructor, NoDestructor, ApplyText};

/* Creates an object and hands out its address, which is also that of the core interface at offset
   0. On a null `object`, an unknown name or a lack of memory it returns 0 and leaves `*object` as
   it was. */
EXPORT long GetClassObject(const char16_t *className, void **object) {
  if (object == NULL || !SameText(className, kClassName)) return 0;
  /* calloc leaves `host` and `memory` null until Initialize and SetAllocator are called; Allocate
     relies on that. */
  struct CEcho *created = calloc(1, sizeof *created);
  if (created == NULL) return 0;
  created->core = &kCoreTable;
  created->members = &kMembersTable;
  created->locale = &kTextTable;
  created->language = &kTextTable;
  *object = created;
  return 1;
}

/* Takes the pointer GetClassObject handed out, the start of the calloc block; the address of
   another interface would not be valid for free. Clearing `*object` turns a second call into the
   -1 case. */
EXPORT long DestroyObject(void **object) {
  if (object == NULL || *object == NULL) return -1;
  free(*object);
  *object = NULL;
  return 0;
}

EXPORT const char16_t *GetClassNames(void) { return kClassName; }

EXPORT int SetPlatformCapabilities(int capabilities) { return capabilities; }
