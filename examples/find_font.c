/* find_font: the calls a program ported from fontconfig makes to pick a
 * font.  It asks for a family in a weight and slant, prints the face that
 * matches (file, face index, family, style), then lists every face of the
 * family.
 *
 *   find_font FAMILY [bold] [italic]
 *
 * Exit status: 0 with a match, 1 when nothing matches, 2 on bad usage,
 * 3 when the library cannot start. */
#include <stdio.h>
#include <string.h>

#include <vormask/fontconfig.h>

static const char *string_of(const FcPattern *p, const char *object) {
    FcChar8 *s = NULL;
    if (FcPatternGetString(p, object, 0, &s) != FcResultMatch) return "";
    return (const char *)s;
}

static void print_face(const char *label, const FcPattern *face) {
    int index = 0;
    FcPatternGetInteger(face, FC_INDEX, 0, &index);
    printf("%s%s\t%d\t%s\t%s\n", label, string_of(face, FC_FILE), index,
           string_of(face, FC_FAMILY), string_of(face, FC_STYLE));
}

/* Every face whose family contains `family`, in catalogue order. */
static void list_family(const char *family) {
    FcPattern *request = FcPatternBuild(NULL, FC_FAMILY, FcTypeString,
                                        (const FcChar8 *)family, (char *)NULL);
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_STYLE,
                                            (char *)NULL);
    FcFontSet *faces = FcFontList(NULL, request, objects);
    int i;
    for (i = 0; faces && i < faces->nfont; i++) print_face("listed:\t", faces->fonts[i]);
    FcFontSetDestroy(faces);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(request);
}

int main(int argc, char **argv) {
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPattern *request, *match;
    FcResult result = FcResultNoMatch;
    int i;

    if (argc < 2) {
        fprintf(stderr, "usage: find_font FAMILY [bold] [italic]\n");
        return 2;
    }
    for (i = 2; i < argc; i++) {
        if (strcmp(argv[i], "bold") == 0) {
            weight = FC_WEIGHT_BOLD;
        } else if (strcmp(argv[i], "italic") == 0) {
            slant = FC_SLANT_ITALIC;
        } else {
            fprintf(stderr, "find_font: unknown word \"%s\" (bold or italic)\n", argv[i]);
            return 2;
        }
    }
    if (!FcInit()) {
        fprintf(stderr, "find_font: the font library cannot start\n");
        return 3;
    }

    request = FcPatternBuild(NULL,
                             FC_FAMILY, FcTypeString, (const FcChar8 *)argv[1],
                             FC_WEIGHT, FcTypeInteger, weight,
                             FC_SLANT, FcTypeInteger, slant,
                             (char *)NULL);
    FcConfigSubstitute(NULL, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    match = FcFontMatch(NULL, request, &result);
    if (match && result == FcResultMatch)
        print_face("match:\t", match);
    else
        printf("no match for \"%s\"\n", argv[1]);
    list_family(argv[1]);

    FcPatternDestroy(match);
    FcPatternDestroy(request);
    FcFini();
    return match ? 0 : 1;
}
