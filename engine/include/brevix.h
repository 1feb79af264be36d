#ifndef WEBBREVIX_BREVIX_H_
#define WEBBREVIX_BREVIX_H_

/* The engine's flat interface. Strings are zero-terminated 8-bit text owned
   by the caller (a null pointer reads as empty); Booleans are one byte, 0
   false and any other value true; results are 32-bit signed codes. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BREVIX_API __attribute__((visibility("default")))

typedef uint8_t BrevixBool;

/* Option setters: each stores the byte as given and returns it. */
BREVIX_API BrevixBool CompressSTRONG2B(BrevixBool value);
BREVIX_API BrevixBool CompressEM2I(BrevixBool value);
BREVIX_API BrevixBool CompressCITE2I(BrevixBool value);
BREVIX_API BrevixBool CompressADDRESS2I(BrevixBool value);
BREVIX_API BrevixBool CompressDFN2I(BrevixBool value);
BREVIX_API BrevixBool CompressCODE2TT(BrevixBool value);
BREVIX_API BrevixBool CompressSAMP2TT(BrevixBool value);
BREVIX_API BrevixBool CompressKBD2TT(BrevixBool value);
BREVIX_API BrevixBool CompressEndP(BrevixBool value);
BREVIX_API BrevixBool CompressEmpties(BrevixBool value);
BREVIX_API BrevixBool CompressHTMLComments(BrevixBool value);
BREVIX_API BrevixBool CompressMetaTags(BrevixBool value);
BREVIX_API BrevixBool InsertISOTag(BrevixBool value);
BREVIX_API BrevixBool CompressDTD(BrevixBool value);
BREVIX_API BrevixBool CompressListItems(BrevixBool value);
BREVIX_API BrevixBool CompressColors(BrevixBool value);
BREVIX_API BrevixBool CompressFontTags(BrevixBool value);
BREVIX_API BrevixBool RemoveNonHTML(BrevixBool value);
BREVIX_API BrevixBool RemoveBlankLines(BrevixBool value);
BREVIX_API BrevixBool RemoveExcessSpaces(BrevixBool value);
BREVIX_API BrevixBool RemoveExcessQuotes(BrevixBool value);
BREVIX_API BrevixBool CompressEOLs(BrevixBool value);
BREVIX_API BrevixBool CompressScriptBlocks(BrevixBool value);
BREVIX_API BrevixBool CompressStyleSheets(BrevixBool value);
BREVIX_API BrevixBool CompressScriptSpaces(BrevixBool value);
BREVIX_API BrevixBool CompressScriptLines(BrevixBool value);
BREVIX_API BrevixBool CompressScriptComments(BrevixBool value);
BREVIX_API BrevixBool CompressScriptEOLs(BrevixBool value);
BREVIX_API BrevixBool CompressASP(BrevixBool value);
/* Level above 5 is written back as 0; the stored level is returned. */
BREVIX_API uint8_t CompressCharEntities(uint8_t* level);
/* Width >= 0 turns line optimisation on (0: width 254); < 0 turns it off. */
BREVIX_API int32_t RewrapLines(int32_t width);

/* Option store. */
BREVIX_API void InitCompressionParams(void);
BREVIX_API BrevixBool ReadCompressionParams(const char* option_path, int32_t* error);
BREVIX_API int32_t DebugCompressionParams(int32_t value);

/* Presets: mode 0 erase, 1 all off, 2 safe, 3 maximum; 17 to 19 the same
   presets into "Tag Options" alone. */
BREVIX_API BrevixBool WriteSwitchTemplate(const char* option_path, uint8_t mode);

/* Documents. */
BREVIX_API void SetCompressionMode(BrevixBool compress, BrevixBool batch,
                                   BrevixBool process_messages);
BREVIX_API int32_t CompressHTMLFile(const char* source, const char* work, const char* output);
BREVIX_API int32_t CompressHTMLBuffer(const char* name, char* buffer);
BREVIX_API void GetOptErrors(int32_t* last_error, int32_t* error_count);

/* Statistics. The text stays valid until the next CompressionSavings call. */
BREVIX_API int32_t CompressionBaseStats(BrevixBool per_file, BrevixBool percent);
BREVIX_API const char* CompressionSavings(uint8_t index, BrevixBool job, BrevixBool percent);
BREVIX_API void ResetCompressionStatistics(BrevixBool per_file);

/* Reports. */
BREVIX_API void SetReportParameters(const char* report_file, BrevixBool append,
                                    BrevixBool per_option, BrevixBool file_stats);
BREVIX_API int32_t WriteCompressionReport(BrevixBool batch);

#ifdef __cplusplus
}
#endif

#endif /* WEBBREVIX_BREVIX_H_ */
