/* A plain C client: calls every entry point, with null and bad input too,
 * and prints nothing itself, so any output comes from the library. */
#include <stddef.h>
#include <stdio.h>

#include "vormask/fontconfig.h"

/* Failed checks go to a report file, never to stdout or stderr. */
static FILE *report;
/* Counts failed checks even when there is no report file, so the exit status still shows them. */
static int failures;
/* Counts a failure and carries on, so one run reports them all. The do/while wrapper makes it a
   single statement, which the unbraced loop body in catalogue() relies on. */
#define CHECK(cond) \
    do { \
        if (!(cond)) { \
            failures++; \
            if (report) fprintf(report, "c_client.c:%d: %s\n", __LINE__, #cond); \
        } \
    } while (0)

static void patterns(void) {
    FcPattern *p = FcPatternCreate();
    FcPattern *d;
    FcChar8 *s = NULL;
    FcValue v;
    int i = 0;
    CHECK(p != NULL);
    CHECK(FcPatternAddString(p, FC_FAMILY, (const FcChar8 *)"Sans"));
    CHECK(FcPatternAddInteger(p, FC_WEIGHT, FC_WEIGHT_BOLD));
    CHECK(FcPatternAddDouble(p, FC_SIZE, 12.0));
    CHECK(FcPatternAddBool(p, FC_HINTING, FcFalse));
    CHECK(!FcPatternAddFTFace(NULL, FC_FT_FACE, NULL));
    CHECK(FcPatternAddString(p, FC_LANG, (const FcChar8 *)"ja"));
    /* The tag and the union member must be set together, since the tag tells the library which
       member to read. */
    v.type = FcTypeInteger;
    v.u.i = 0;
    CHECK(FcPatternAdd(p, FC_SLANT, v, FcTrue));
    CHECK(FcPatternAddWeak(p, FC_SLANT, v, FcTrue));
    CHECK(FcPatternGetString(p, FC_FAMILY, 0, &s) == FcResultMatch);
    /* Weight holds a single value, at index 0. Index 1 is past its end, which gives FcResultNoId
       because the object itself is present. */
    CHECK(FcPatternGetInteger(p, FC_WEIGHT, 1, &i) == FcResultNoId);
    /* Antialias was never added to this pattern, yet a match is expected. The call also overwrites
       `v`. */
    CHECK(FcPatternGet(p, FC_ANTIALIAS, 0, &v) == FcResultMatch);
    {
        double dv;
        FcBool b;
        struct FT_FaceRec_ *f;
        FcLangSet *ls;
        CHECK(FcPatternGetDouble(p, FC_SIZE, 0, &dv) == FcResultMatch);
        CHECK(FcPatternGetBool(p, FC_HINTING, 0, &b) == FcResultMatch);
        /* The only face added above went to a NULL pattern, so this one has none. */
        CHECK(FcPatternGetFTFace(p, FC_FT_FACE, 0, &f) == FcResultNoMatch);
        /* The language was added as the string "ja" but is read back as a language set. */
        CHECK(FcPatternGetLangSet(p, FC_LANG, 0, &ls) == FcResultMatch);
    }
    /* The extra reference absorbs the destroy that follows, so `p` is still alive to be
       duplicated. */
    FcPatternReference(p);
    FcPatternDestroy(p);
    d = FcPatternDuplicate(p);
    CHECK(FcPatternEqual(p, d));
    CHECK(FcPatternDel(d, FC_FAMILY));
    FcPatternDestroy(d);
    FcPatternDestroy(p);
    FcPatternDestroy(NULL);
    p = FcPatternBuild(NULL, FC_FAMILY, FcTypeString, "Serif", FC_SIZE, FcTypeDouble, 10.0,
                       (char *)NULL);
    CHECK(p != NULL);
    {
        /* The objects the compat copy answers for every face are unknown
         * here: this library's record holds no such object. */
        FcBool b = FcFalse;
        CHECK(!FcPatternAddBool(p, "scalable", FcTrue));
        CHECK(FcPatternGetBool(p, "variable", 0, &b) == FcResultNoMatch);
    }
    FcPatternDestroy(p);
    /* One unknown object fails the whole build, although outline alone is acceptable. */
    CHECK(FcPatternBuild(NULL, FC_OUTLINE, FcTypeBool, FcTrue, "scalable", FcTypeBool, FcTrue,
                         (char *)NULL) == NULL);
    CHECK(FcNameParse((const FcChar8 *)"Sans:scalable") == NULL);
    CHECK(FcNameParse(NULL) == NULL);
    /* The name ends in a lone backslash, an escape with nothing after it. The result is not
       checked, as only surviving the parse matters. */
    p = FcNameParse((const FcChar8 *)"Sans-12:bold:lang=en|ja:charset=20 21:\\");
    FcPatternDestroy(p);
}

static void languages(void) {
    FcLangSet *a = FcLangSetCreate();
    FcLangSet *b = FcLangSetCreate();
    CHECK(FcLangSetAdd(a, (const FcChar8 *)"en"));
    CHECK(FcLangSetAdd(b, (const FcChar8 *)"en-us"));
    CHECK(FcLangSetHasLang(a, (const FcChar8 *)"en") == FcLangEqual);
    (void)FcLangSetContains(a, b);
    FcLangSetDestroy(a);
    FcLangSetDestroy(b);
    CHECK(FcStrCmpIgnoreCase((const FcChar8 *)"ABC", (const FcChar8 *)"abc") == 0);
}

static void catalogue(const char *bad_font) {
    FcResult r;
    FcPattern *p;
    FcFontSet *fs;
    FcObjectSet *os;
    int count = -1;
    /* Must come before FcInit: no configuration is expected to exist yet. */
    CHECK(FcConfigGetCurrent() == NULL);
    CHECK(FcInit());
    CHECK(FcConfigUptoDate(NULL));
    CHECK(FcInitBringUptoDate());
    p = FcPatternCreate();
    FcConfigSubstitute(NULL, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcDefaultSubstitute(NULL);
    FcPatternDestroy(FcFontMatch(NULL, p, &r));
    CHECK(FcFontMatch(NULL, NULL, NULL) == NULL);
    os = FcObjectSetBuild(FC_FAMILY, FC_STYLE, (char *)NULL);
    fs = FcFontList(NULL, p, os);
    {
        /* Listed faces have no "fullname" here: the compat copy reads it. */
        FcChar8 *s = NULL;
        int i;
        for (i = 0; fs && i < fs->nfont; i++)
            CHECK(FcPatternGetString(fs->fonts[i], "fullname", 0, &s) == FcResultNoMatch);
    }
    FcFontSetDestroy(fs);
    FcObjectSetDestroy(os);
    fs = FcFontSort(NULL, p, FcTrue, NULL, &r);
    FcFontSetDestroy(fs);
    FcFontSetDestroy(FcConfigGetFonts(NULL, FcSetSystem));
    CHECK(FcConfigGetFonts(NULL, FcSetApplication) == NULL);
    fs = FcFontSetCreate();
    /* The set takes ownership of `p`, so destroying the set frees it and `p` gets no destroy of
       its own. */
    CHECK(FcFontSetAdd(fs, p));
    FcFontSetDestroy(fs);
    /* `count` starts at -1, so the 0 checked next proves that the failing call wrote it. */
    CHECK(FcFreeTypeQuery((const FcChar8 *)bad_font, 0, NULL, &count) == NULL);
    CHECK(count == 0);
    (void)FcFreeTypeCharIndex;
    CHECK(FcInitReinitialize());
    FcFini();
    FcFini();
}

int main(int argc, char **argv) {
    report = argc > 2 ? fopen(argv[2], "w") : NULL;
    /* Runs first because it expects an uninitialised library. The two after it run once FcFini has
       been called. */
    catalogue(argc > 1 ? argv[1] : "/nonexistent");
    patterns();
    languages();
    FcFini();
    if (report) fclose(report);
    /* Not the raw count: an exit status keeps only eight bits, so 256 failures would read as 0. */
    return failures ? 1 : 0;
}
