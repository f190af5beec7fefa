/* Where the codec libraries write an output before it takes its name: a
 * hidden file in the output's folder, ".dumel-<16 lower-case hexadecimal
 * digits>.tmp". The digits come from the output path, as the bytes the file
 * system is given (UTF-8), and the number of the try: tries 0 to
 * CODEC_TEMP_NAME_TRIES - 1 are made in this order, and a name that anything
 * already has (a file, a folder, a link) is passed over for the next.
 * Because the names are known before the call, the program notes them
 * first: a temporary left by a process killed during the call is then found
 * and removed at its next start, and nothing else of that form is taken for
 * one. */
#ifndef TALLOWMERE_CONTRACTS_CODEC_TEMP_NAMES_H
#define TALLOWMERE_CONTRACTS_CODEC_TEMP_NAMES_H

#include <stdint.h>

#define CODEC_TEMP_NAME_TRIES 8
/* ".dumel-" (7), 16 digits, ".tmp" (4) and the NUL. */
#define CODEC_TEMP_NAME_SIZE 28

/* Fills |name| with the temporary's file name (no folder) of try |attempt|
 * for the NUL-terminated output path |outputPath|. */
static inline void CodecTempName(const char* outputPath, uint32_t attempt,
                                 char name[CODEC_TEMP_NAME_SIZE]) {
  static const char kPrefix[] = ".dumel-";
  static const char kSuffix[] = ".tmp";
  static const char kDigits[] = "0123456789abcdef";
  /* FNV-1a over the path and the try's four bytes, then a final mix, so that
   * the tries of one path differ in every digit. */
  uint64_t hash = 0xcbf29ce484222325ull;
  const unsigned char* p = (const unsigned char*)outputPath;
  int i;
  for (; p && *p; ++p) hash = (hash ^ *p) * 0x100000001b3ull;
  for (i = 0; i < 4; ++i) hash = (hash ^ ((attempt >> (8 * i)) & 0xffu)) * 0x100000001b3ull;
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  for (i = 0; i < 7; ++i) name[i] = kPrefix[i];
  for (i = 0; i < 16; ++i) name[7 + i] = kDigits[(hash >> (60 - 4 * i)) & 0xfu];
  for (i = 0; i < 5; ++i) name[23 + i] = kSuffix[i];
}

#endif /* TALLOWMERE_CONTRACTS_CODEC_TEMP_NAMES_H */
