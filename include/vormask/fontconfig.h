/* vormask: font discovery for programs written against the fontconfig
 * client interface.  C interface; usable from C and C++.
 *
 * The library keeps no configuration of its own: it catalogues the font
 * files registered in the user profile, caches one record per face, and
 * answers match, list and sort requests from that catalogue.
 *
 * Threading: none.  Calls into the library must not overlap.
 */
#ifndef VORMASK_FONTCONFIG_H
#define VORMASK_FONTCONFIG_H

#include "vormask_version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The library is built with hidden visibility; these are its exports. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

typedef unsigned char FcChar8;
typedef unsigned int FcChar32;
typedef int FcBool;

#define FcFalse 0
#define FcTrue 1

/* Object names understood by the pattern accessors. */
#define FC_FAMILY "family"
#define FC_STYLE "style"
#define FC_SLANT "slant"
#define FC_WEIGHT "weight"
#define FC_SIZE "size"
#define FC_PIXEL_SIZE "pixelsize"
#define FC_SPACING "spacing"
#define FC_HINTING "hinting"
#define FC_HINT_STYLE "hintstyle"
#define FC_VERTICAL_LAYOUT "verticallayout"
#define FC_AUTOHINT "autohint"
#define FC_ANTIALIAS "antialias"
#define FC_EMBOLDEN "embolden"
#define FC_EMBEDDED_BITMAP "embeddedbitmap"
#define FC_OUTLINE "outline"
#define FC_RGBA "rgba"
#define FC_FILE "file"
#define FC_INDEX "index"
#define FC_FT_FACE "ftface"
#define FC_LANG "lang"

/* Named values of weight, slant and spacing. */
#define FC_WEIGHT_THIN 0
#define FC_WEIGHT_EXTRALIGHT 40
#define FC_WEIGHT_LIGHT 50
#define FC_WEIGHT_BOOK 75
#define FC_WEIGHT_REGULAR 80
#define FC_WEIGHT_MEDIUM 100
#define FC_WEIGHT_DEMIBOLD 180
#define FC_WEIGHT_BOLD 200
#define FC_WEIGHT_EXTRABOLD 205
#define FC_WEIGHT_BLACK 210
#define FC_SLANT_ROMAN 0
#define FC_SLANT_ITALIC 100
#define FC_SLANT_OBLIQUE 110
#define FC_PROPORTIONAL 0
#define FC_DUAL 90
#define FC_MONO 100
#define FC_CHARCELL 110

typedef enum _FcResult {
    FcResultMatch = 0,
    FcResultNoMatch = 1,
    FcResultTypeMismatch = 2,
    FcResultNoId = 3,
    FcResultOutOfMemory = 4
} FcResult;

typedef enum _FcType {
    FcTypeVoid = 0,
    FcTypeInteger = 1,
    FcTypeDouble = 2,
    FcTypeString = 3,
    FcTypeBool = 4,
    FcTypeMatrix = 5,
    FcTypeCharSet = 6,
    FcTypeFTFace = 7,
    FcTypeLangSet = 8
} FcType;

typedef enum _FcLangResult {
    FcLangEqual = 0,
    FcLangDifferentTerritory = 1,
    FcLangDifferentCountry = 1,
    FcLangDifferentLang = 2
} FcLangResult;

typedef enum _FcMatchKind {
    FcMatchPattern = 0,
    FcMatchFont = 1,
    FcMatchScan = 2
} FcMatchKind;

typedef enum _FcSetName {
    FcSetSystem = 0,
    FcSetApplication = 1
} FcSetName;

typedef struct _FcMatrix {
    double xx, xy, yx, yy;
} FcMatrix;

/* Opaque records. */
typedef struct _FcConfig FcConfig;
typedef struct _FcPattern FcPattern;
typedef struct _FcLangSet FcLangSet;
typedef struct _FcCharSet FcCharSet;
typedef struct _FcBlanks FcBlanks;

/* The FreeType face handle, spelled so that this header does not need
 * FreeType's headers; it is the same type as FT_Face. */
struct FT_FaceRec_;

/* A type code and one value slot. */
typedef struct _FcValue {
    FcType type;
    union {
        const FcChar8 *s;
        int i;
        FcBool b;
        double d;
        const FcMatrix *m;
        const FcCharSet *c;
        struct FT_FaceRec_ *f;
        const FcLangSet *l;
    } u;
} FcValue;

/* A set of patterns.  The set owns one reference to each pattern. */
typedef struct _FcFontSet {
    int nfont;
    int sfont;
    FcPattern **fonts;
} FcFontSet;

/* Accepted for compatibility; the library ignores its contents. */
typedef struct _FcObjectSet {
    int nobject;
    int sobject;
    const char **objects;
} FcObjectSet;

/* Lifecycle.  FcInit builds the catalogue from the registered fonts and
 * FcInitReinitialize builds it again; FcInitBringUptoDate builds it again
 * only when the last build is more than 30 seconds old.  Calls that need
 * the catalogue start the library when it is not started: FcPatternBuild
 * through FcInit, FcFontMatch, FcFontSort, FcFontList and FcConfigGetFonts
 * through FcInitBringUptoDate (so right after FcFini they find nothing
 * until the last build is stale).  No other call loads anything.
 * A pattern from FcFontMatch, FcFontList or FcFontSort (and its duplicates)
 * keeps the catalogue it came from: after FcFini or a new build it still
 * reads the same "file", "family", "style" and "index" until it is
 * destroyed, and that catalogue's memory is released with its last
 * pattern. */
FcBool FcInit(void);
void FcFini(void);
FcBool FcInitReinitialize(void);
FcBool FcInitBringUptoDate(void);
/* Always FcTrue: there is no configuration that could be out of date. */
FcBool FcConfigUptoDate(FcConfig *config);
FcConfig *FcConfigGetCurrent(void);

/* Patterns */
FcPattern *FcPatternCreate(void);
void FcPatternDestroy(FcPattern *p);
void FcPatternReference(FcPattern *p);
/* Null only when the pattern itself cannot be allocated: a copy of a
 * string or of the language set that runs out of memory leaves that
 * object unset in the duplicate. */
FcPattern *FcPatternDuplicate(const FcPattern *p);
FcBool FcPatternEqual(const FcPattern *pa, const FcPattern *pb);
/* Deletes nothing: returns FcTrue and leaves the pattern as it was. */
FcBool FcPatternDel(FcPattern *p, const char *object);
FcPattern *FcPatternBuild(FcPattern *orig, ...);

/* Answers only "antialias" (value 0: FcTrue); every other object is
 * FcResultNoMatch, whatever the pattern holds: use the typed getters. */
FcResult FcPatternGet(const FcPattern *p, const char *object, int id, FcValue *v);
FcResult FcPatternGetInteger(const FcPattern *p, const char *object, int id, int *i);
FcResult FcPatternGetDouble(const FcPattern *p, const char *object, int id, double *d);
FcResult FcPatternGetString(const FcPattern *p, const char *object, int id, FcChar8 **s);
FcResult FcPatternGetBool(const FcPattern *p, const char *object, int id, FcBool *b);
FcResult FcPatternGetFTFace(const FcPattern *p, const char *object, int id, struct FT_FaceRec_ **f);
FcResult FcPatternGetLangSet(const FcPattern *p, const char *object, int id, FcLangSet **ls);

/* A pattern holds one value per object: adding replaces it, and `append`
 * is ignored.  Objects the pattern has no field for are refused (FcFalse);
 * FcPatternAdd accepts and drops values of types it cannot store.
 * Out of memory, adding "family", "style" or "lang" still returns FcTrue
 * but leaves the object unset (for "lang": possibly without its language
 * set).
 * "index" of a pattern from FcFontMatch, FcFontList or FcFontSort lives in
 * the catalogue's record of the face, shared by every pattern of that
 * face: adding it there changes it for all of them.  Other patterns have
 * no "index" and refuse it. */
FcBool FcPatternAdd(FcPattern *p, const char *object, FcValue value, FcBool append);
FcBool FcPatternAddWeak(FcPattern *p, const char *object, FcValue value, FcBool append);
FcBool FcPatternAddInteger(FcPattern *p, const char *object, int i);
FcBool FcPatternAddDouble(FcPattern *p, const char *object, double d);
FcBool FcPatternAddString(FcPattern *p, const char *object, const FcChar8 *s);
FcBool FcPatternAddBool(FcPattern *p, const char *object, FcBool b);
FcBool FcPatternAddFTFace(FcPattern *p, const char *object, struct FT_FaceRec_ *f);

/* Font names */
FcPattern *FcNameParse(const FcChar8 *name);

/* Matching, listing, sorting.  In FcFontMatch and FcFontSort, running out
 * of memory reads as no match: FcResultNoMatch, as when no face fits.
 * FcConfigSubstitute does nothing (there is no configuration) and returns
 * FcTrue. */
FcBool FcConfigSubstitute(FcConfig *config, FcPattern *p, FcMatchKind kind);
void FcDefaultSubstitute(FcPattern *p);
FcPattern *FcFontMatch(FcConfig *config, FcPattern *p, FcResult *result);
FcFontSet *FcFontList(FcConfig *config, FcPattern *p, FcObjectSet *os);
/* Returns one face at most: the one FcFontMatch picks or, when none fits,
 * the match of the request's language's fallback family.  `trim` is
 * ignored and no character set is made (*csp is left as it was). */
FcFontSet *FcFontSort(FcConfig *config, FcPattern *p, FcBool trim,
                      FcCharSet **csp, FcResult *result);
FcFontSet *FcConfigGetFonts(FcConfig *config, FcSetName set);

/* Font sets and object sets */
FcFontSet *FcFontSetCreate(void);
void FcFontSetDestroy(FcFontSet *s);
FcBool FcFontSetAdd(FcFontSet *s, FcPattern *font);
FcObjectSet *FcObjectSetBuild(const char *first, ...);
void FcObjectSetDestroy(FcObjectSet *os);

/* Direct FreeType queries */
FcPattern *FcFreeTypeQuery(const FcChar8 *file, int id, FcBlanks *blanks, int *count);
FcPattern *FcFreeTypeQueryFace(struct FT_FaceRec_ *face, const FcChar8 *file, int id,
                               FcBlanks *blanks);
unsigned int FcFreeTypeCharIndex(struct FT_FaceRec_ *face, FcChar32 ucs4);

/* Strings */
int FcStrCmpIgnoreCase(const FcChar8 *s1, const FcChar8 *s2);

/* Language sets */
FcLangSet *FcLangSetCreate(void);
void FcLangSetDestroy(FcLangSet *ls);
FcBool FcLangSetAdd(FcLangSet *ls, const FcChar8 *lang);
FcLangResult FcLangSetHasLang(const FcLangSet *ls, const FcChar8 *lang);
FcBool FcLangSetContains(const FcLangSet *lsa, const FcLangSet *lsb);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif /* VORMASK_FONTCONFIG_H */
