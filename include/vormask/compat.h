/* vormask: the functions beyond the library's own interface that the
 * compat copy, libfontconfig.so.1, offers to programs built for the
 * fontconfig client API and run with `vormask exec`.  libvormask.so.1
 * does not export them: a program written for vormask needs only
 * vormask/fontconfig.h.
 *
 * Threading: none, as for the rest of the library.
 */
#ifndef VORMASK_COMPAT_H
#define VORMASK_COMPAT_H

#include <stdarg.h>

#include "vormask/fontconfig.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* The version of the client interface this library answers to, as
 * FcGetVersion returns it: 2.14.0, a version clients treat as current. */
#define FC_MAJOR 2
#define FC_MINOR 14
#define FC_REVISION 0
#define FC_VERSION ((FC_MAJOR * 10000) + (FC_MINOR * 100) + (FC_REVISION))

/* Weights beside the library's named ones, on its own scale. */
#define FC_WEIGHT_DEMILIGHT 55
#define FC_WEIGHT_EXTRABLACK 215

#define FC_MATRIX "matrix"
#define FC_CHARSET "charset"
#define FC_SCALABLE "scalable"
#define FC_VARIABLE "variable"
#define FC_FULLNAME "fullname"

/* Objects that every catalogued face answers alike, which this copy's
 * FcPatternGetBool answers for every pattern, as the record answers
 * "outline": "scalable" is true and "variable" false (each face is the
 * outline face at its index, at its default instance).  FcPatternAddBool,
 * FcPatternAdd and FcPatternBuild accept that value, which asks for
 * nothing; the other one, which no face has, is refused as an object the
 * record cannot hold, so a request built with it is null and lists and
 * matches nothing.  libvormask.so.1 answers neither object.
 *
 * A listed or matched pattern's "fullname" (FcPatternGetString) is its
 * face's full name: name 4 of the face's name table, in the language LANG
 * prefers as the family is, read the first time a client asks and kept
 * with the catalogue, like the face's "charset"; the string belongs to the
 * catalogue.  FcResultNoMatch for a face without one and for a pattern
 * without a face (a pattern cannot be given one: FcPatternAddString
 * refuses it), FcResultOutOfMemory when it cannot be read.
 * FcPatternFormat writes it, FcPatternFilter keeps it (with the face) when
 * the set names it, FcPatternRemove leaves it, FcNameUnparse does not
 * write it.  libvormask.so.1 answers no "fullname". */

/* An iterator over a list of strings; it owns the list and its strings. */
typedef struct _FcStrList FcStrList;

/* A set of unique strings that the library hands out (FcLangSetGetLangs),
 * released with FcStrSetDestroy. */
typedef struct FcStrSet FcStrSet;

/* The byte order of UTF-16 text. */
typedef enum _FcEndian { FcEndianBig, FcEndianLittle } FcEndian;

/* Named constants, ASCII case ignored: the name parser's constants, plus
 * the weight aliases "demilight" and "semilight" (55).  Found: stores the
 * value and returns FcTrue.  Not found (or a null name): FcFalse, *value
 * untouched.  Where two tables share a name the parser's row wins:
 * "normal" is the width 100. */
FcBool FcNameConstant(const FcChar8 *name, int *value);

/* Strings handed to clients (FcNameUnparse, FcPatternFormat) come from
 * malloc itself: release them with FcStrFree or free().  Null is
 * accepted. */
void FcStrFree(FcChar8 *s);
/* FC_VERSION. */
int FcGetVersion(void);

/* The pattern as a font name that FcNameParse reads back to an equal
 * pattern: the family (with "\", "-", "," and ":" escaped), "-size" when
 * the size is positive, then ":object=value" for every other object a
 * font name can carry whose value differs from a new pattern's, integers
 * by constant name where one exists ("weight=bold"), booleans as "true"
 * or "false".  A pattern's "file", "index" and "lang" are not written (a
 * font name cannot carry them); a matched pattern's family and style are
 * its face's.  Null when p is null or memory runs out. */
FcChar8 *FcNameUnparse(FcPattern *p);

/* The pattern through a template: text is copied and "\" copies the next
 * byte; "%%" is a percent sign; "%{object}" is the object's value (empty
 * when unset, as in FcNameUnparse, but numbers in decimal); "%{object[0]}"
 * the same and "%{object[n]}" empty for n > 0, since an object holds one
 * value; "%{?object{then}{else}}" chooses by whether the object is set
 * ("{else}" may be left out); "%{=fclist}" is "file: family:style=style";
 * "%{=unparse}" is FcNameUnparse's text; "%W{...}" and "%-W{...}" pad the
 * directive's text with spaces to W bytes (at most 4096), right- or
 * left-aligned.  Null on any other directive, on braces that do not close,
 * on templates nested more than 32 deep and when memory runs out. */
FcChar8 *FcPatternFormat(FcPattern *p, const FcChar8 *format);

/* The configuration token.  The library has one configuration, the
 * running library.  FcInitLoadConfig and FcInitLoadConfigAndFonts start it
 * when it is not running, as FcInit does, and return its token with a
 * reference of the caller's; null when it cannot start.  FcConfigReference
 * adds a reference (null stands for the running library, started if need
 * be) and FcConfigDestroy drops one; the last one going does not stop the
 * library, FcFini does.  Tokens of an earlier load, or not the library's,
 * are ignored: FcConfigReference returns them as they are. */
FcConfig *FcInitLoadConfig(void);
FcConfig *FcInitLoadConfigAndFonts(void);
FcConfig *FcConfigReference(FcConfig *config);
void FcConfigDestroy(FcConfig *config);

/* FcInitBringUptoDate reloads 30 seconds after the last load, always: get
 * returns 30, and set accepts any value >= 0 (FcTrue) without changing
 * it, and refuses a negative one. */
FcBool FcConfigSetRescanInterval(FcConfig *config, int seconds);
int FcConfigGetRescanInterval(FcConfig *config);

/* Always null: the library keeps no list of blank characters. */
FcBlanks *FcConfigGetBlanks(FcConfig *config);

/* Always null: file names are used as they were registered, under no
 * other root. */
const FcChar8 *FcConfigGetSysRoot(const FcConfig *config);

/* As FcConfigSubstitute: there are no rules, so p is left as it is and
 * the result is FcTrue, whatever p_pat and kind.
 *
 * In this copy FcDefaultSubstitute gives a pattern with a size (points,
 * > 0) but no pixel size size x 75 / 72 pixels, the size at 75 dpi, rather
 * than libvormask's 12.5 whatever the size: Xft and Tk leave the pixel
 * size to it.  The default size is still 12, so 12.5 pixels. */
FcBool FcConfigSubstituteWithPat(FcConfig *config, FcPattern *p, FcPattern *p_pat,
                                 FcMatchKind kind);

/* The folders that hold the catalogued font files, each once, in
 * catalogue order (the library is started as FcConfigGetFonts starts it);
 * and an empty list, since no configuration files are read.  Null when
 * memory runs out (or, for the folders, the library cannot start).
 * Release the list with FcStrListDone. */
FcStrList *FcConfigGetFontDirs(FcConfig *config);
FcStrList *FcConfigGetConfigFiles(FcConfig *config);
/* The next string, owned by the list, or null at the end. */
FcChar8 *FcStrListNext(FcStrList *list);
/* Back to the first string. */
void FcStrListFirst(FcStrList *list);
void FcStrListDone(FcStrList *list);
/* A list over a copy of the set's strings, in the set's order: the set
 * may be destroyed before the list is done.  Null when set is null or
 * memory runs out. */
FcStrList *FcStrListCreate(FcStrSet *set);
/* Releases a set and its strings.  Null is accepted. */
void FcStrSetDestroy(FcStrSet *set);

/* An empty object set, and adding a name to it (a copy; a name already
 * there is not added twice).  FcObjectSetDestroy releases the names.
 * Sets from FcObjectSetBuild name no object. */
FcObjectSet *FcObjectSetCreate(void);
FcBool FcObjectSetAdd(FcObjectSet *os, const char *object);

/* Unsets the object: FcTrue when it was set.  An object holds one value,
 * so any id but 0 returns FcFalse; "file" and "index" belong to a matched
 * pattern's face and stay, and so do that face's family and style names
 * once the pattern's own are removed. */
FcBool FcPatternRemove(FcPattern *p, const char *object, int id);
/* A new pattern holding only the objects the set names, a duplicate when
 * os is null, or null (p null, or no memory for the pattern or for the
 * face's names).  Unless the set names "file", "index" or "fullname", the
 * new pattern is not linked to p's face, and keeps its family and style as
 * strings of its own where the set names them. */
FcPattern *FcPatternFilter(FcPattern *p, const FcObjectSet *os);

/* The pattern to draw a matched face with: a copy of font (a pattern that
 * FcFontMatch or FcFontSort gave for pat), with each object that font does
 * not set taken from pat, such as the size, hinting or matrix asked for.
 * Where both set an object, font's value stays: a pattern holds one value
 * per object, and font's is the face's.  "file", "index" and "fullname"
 * are font's face's alone.  Null when pat or font is null or memory runs
 * out. */
FcPattern *FcFontRenderPrepare(FcConfig *config, FcPattern *pat, FcPattern *font);
/* FcPatternBuild with the triples in a va_list, which is left as it was. */
FcPattern *FcPatternVaBuild(FcPattern *p, va_list va);
/* Writes nothing: the library never writes to the program's output. */
void FcPatternPrint(const FcPattern *p);

/* The pattern's one "matrix" value; get gives FcResultNoMatch while none
 * is set.  The matrix got belongs to the pattern.  FcMatrixMultiply sets
 * result = a x b (result may be a or b); FcMatrixRotate multiplies m from
 * the left by the rotation [[c, -s], [s, c]]. */
FcResult FcPatternGetMatrix(const FcPattern *p, const char *object, int id, FcMatrix **m);
FcBool FcPatternAddMatrix(FcPattern *p, const char *object, const FcMatrix *m);
void FcMatrixMultiply(FcMatrix *result, const FcMatrix *a, const FcMatrix *b);
void FcMatrixRotate(FcMatrix *m, double c, double s);

/* Stores a copy of the language set as the pattern's "lang" value, in
 * place of any earlier one; FcFalse when object is not "lang" or memory
 * runs out (the pattern is then unchanged). */
FcBool FcPatternAddLangSet(FcPattern *p, const char *object, const FcLangSet *ls);

/* A new set with the languages of ls, to release with FcLangSetDestroy;
 * null when ls is null or memory runs out. */
FcLangSet *FcLangSetCopy(const FcLangSet *ls);

/* The tags of the set: those of the language table in the table's order,
 * then the others in the order they were added.  Release the set with
 * FcStrSetDestroy; null when ls is null or memory runs out. */
FcStrSet *FcLangSetGetLangs(const FcLangSet *ls);

/* Equality of two values: the same type (an integer and a double compare
 * as numbers) and the same value.  Strings compare with ASCII case
 * ignored, as the pattern's family and style do; matrices, character sets
 * and language sets by content; FreeType faces by handle. */
FcBool FcValueEqual(FcValue a, FcValue b);

/* A hash of the values FcPatternEqual compares exactly: family and style
 * (ASCII case ignored), weight, slant, spacing, hint style, sub-pixel order
 * and the booleans.  Patterns FcPatternEqual finds equal hash alike; the
 * sizes, which it compares within a bound, are left out.  0 for null. */
FcChar32 FcPatternHash(const FcPattern *p);

/* A matched pattern's "charset" is its face's coverage: the characters
 * its Unicode character map gives a glyph, read the first time a client
 * asks and kept with the catalogue from then on.  The set belongs to the
 * pattern's catalogue: the client does not destroy it (FcCharSetDestroy
 * on it does nothing).  A pattern with no face has no "charset"
 * (FcResultNoMatch); a face that can no longer be opened covers nothing;
 * FcResultOutOfMemory when the set cannot be made. */
FcResult FcPatternGetCharSet(const FcPattern *p, const char *object, int id, FcCharSet **cs);
/* Whether the set holds the code point; FcFalse for a null set. */
FcBool FcCharSetHasChar(const FcCharSet *cs, FcChar32 ucs4);
/* Drops a reference to a set the client owns; null is accepted. */
void FcCharSetDestroy(FcCharSet *cs);
/* The characters a language of the language table needs: the letters
 * (and their marks) of its alphabet in both cases, from the main exemplar
 * characters of Unicode CLDR; no digits or punctuation.  The tag's ASCII
 * case is ignored; a tag the table does not hold takes the first row of
 * its language that has a set ("en-us" is "en", "zh" is "zh-cn"); "_" is
 * not read as "-", as in the language sets.  Null for a null or unknown
 * tag and for the table's languages that CLDR does not cover (docs/
 * clients.md lists them).  The set is constant and belongs to the
 * library: it is never freed, even by FcFini, and FcCharSetDestroy on it
 * does nothing. */
const FcCharSet *FcLangGetCharSet(const FcChar8 *lang);
/* The number of code points in the set; 0 for a null set. */
FcChar32 FcCharSetCount(const FcCharSet *cs);
/* A set the client may keep and must destroy: a set the client owns gains
 * a reference and is returned; a face's set, which belongs to its
 * catalogue, is copied, so that the copy outlives the catalogue.  Null
 * when src is null or memory runs out. */
FcCharSet *FcCharSetCopy(FcCharSet *src);
/* Adds or removes one code point (up to 0xFFFFFF) in a set the client
 * owns, and every holder of a reference to it sees the change.  FcFalse
 * for a null set, a constant one (a face's, a language's), a code point
 * above 0xFFFFFF (adding) or when memory runs out; removing a code point
 * the set lacks is FcTrue. */
FcBool FcCharSetAddChar(FcCharSet *fcs, FcChar32 ucs4);
FcBool FcCharSetDelChar(FcCharSet *fcs, FcChar32 ucs4);
/* A new set, owned by the client, of the characters the face's Unicode
 * character map gives a glyph (empty when it has none); the face's
 * selected map is left as it was.  blanks is not read.  Null when face is
 * null or memory runs out. */
FcCharSet *FcFreeTypeCharSet(struct FT_FaceRec_ *face, FcBlanks *blanks);

/* Fonts for this process alone: nothing is written to the user profile.
 * Their faces follow the registered ones in the catalogue, in the order
 * added, and every load adds them again, read afresh from their files,
 * until FcConfigAppFontClear (which reloads a running library without
 * them).  A file that holds no font, or a folder that holds none (walked
 * with the folders below it, 16 deep at most), returns FcFalse and changes
 * nothing; a file added before returns FcTrue.  Paths of 260 bytes or more
 * are refused. */
FcBool FcConfigAppFontAddFile(FcConfig *config, const FcChar8 *file);
FcBool FcConfigAppFontAddDir(FcConfig *config, const FcChar8 *dir);
void FcConfigAppFontClear(FcConfig *config);

/* Decodes the UTF-8 character at src, reading at most len bytes: stores
 * it and returns the bytes it takes, or -1 (nothing stored) when they are
 * not well-formed UTF-8 (overlong forms, surrogates and values above
 * U+10FFFF included) or len ends inside it. */
int FcUtf8ToUcs4(const FcChar8 *src, FcChar32 *dst, int len);
/* Counts the characters of the first len bytes into *nchar, and stores in
 * *wchar the bytes a fixed-width copy needs per character (1 below U+0100,
 * 2 below U+10000, else 4).  FcFalse, nothing stored, when the bytes are
 * not well-formed UTF-8. */
FcBool FcUtf8Len(const FcChar8 *string, int len, int *nchar, int *wchar);
/* Decodes the UTF-16 character at src, in the byte order given, reading at
 * most len bytes: stores it and returns the bytes it takes (2 or 4), or -1
 * (nothing stored) for a lone surrogate or when len ends inside it. */
int FcUtf16ToUcs4(const FcChar8 *src, FcEndian endian, FcChar32 *dst, int len);

/* A weight on OpenType's usWeightClass scale (100 thin to 1000) carried to
 * the library's scale (FC_WEIGHT_THIN to FC_WEIGHT_EXTRABLACK), and back.
 * Both run piecewise linearly through the named weights: 100 thin, 200
 * extralight, 300 light, 350 demilight, 380 book, 400 regular, 500 medium,
 * 600 demibold, 700 bold, 800 extrabold, 900 black, 1000 extrablack; each
 * undoes the other there.  A weight beyond either end of its scale takes
 * that end's value (OpenType 0 or 50 is thin, 1200 extrablack), since
 * clients hand over what a face's table or a style sheet says and expect a
 * weight back; NaN is thin too. */
double FcWeightFromOpenTypeDouble(double ot_weight);
double FcWeightToOpenTypeDouble(double fc_weight);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif /* VORMASK_COMPAT_H */
