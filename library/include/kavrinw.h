/*
 * kavrinw.h - the C interface of the Kavrin conversion library (libkavrinw.so).
 *
 * The library reads the message files of the CompuServe Information Manager
 * (CIM) and converts them to text; it also answers three questions about a CIM
 * filing cabinet (its folders, the messages of a folder, the tree of a forum
 * thread).  It never writes a CIM file.
 *
 * Rules that hold for every call:
 *  - Every export returns a small code and never throws or aborts.
 *  - The library allocates nothing for its caller.  The caller owns every
 *    argument and result area; the library uses them only during the call.
 *  - The exports drive one process-wide library instance: one call at a time,
 *    and no library call from inside a callback.  (C++ callers that want
 *    independent instances use <kavrin/library.h>.)
 *  - Paths are POSIX paths ('/' separates components).  The last component of
 *    a file specification may hold the wildcards '*' and '?', matched without
 *    regard to ASCII case.
 */
#ifndef KAVRINW_H
#define KAVRINW_H

#include <stdint.h>

#if defined(KAVRINW_BUILDING)
#define KAVRINW_API __attribute__((visibility("default")))
#else
#define KAVRINW_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Version of the interface: KAVRINVER reports these.                       */
#define KAVRINW_VERSION_MAJOR 1
#define KAVRINW_VERSION_MINOR 2

/* Size of each of the library's three work buffers, and the fallback size
 * used when the larger one cannot be had.  A message text must stay below the
 * buffer size; the buffer size also bounds the recipient and contents lists of
 * an e-mail and the tables of a forum thread. */
#define KAVRINW_BUFFER_SIZE          65504u
#define KAVRINW_BUFFER_SIZE_FALLBACK 57344u

/* The numbers of a conversion and the ranges KAVRINMAIN clamps them to.  The
 * line length and left margin count only with LineWrap (else 80 and 0), the
 * tab size only with ExpandTabs (else 8). */
#define KAVRINW_MIN_LINE_LENGTH      65
#define KAVRINW_MAX_LINE_LENGTH      255
#define KAVRINW_DEFAULT_LINE_LENGTH  80
#define KAVRINW_MAX_LEFT_MARGIN      20
#define KAVRINW_MIN_TAB_SIZE         2
#define KAVRINW_MAX_TAB_SIZE         32
#define KAVRINW_DEFAULT_TAB_SIZE     8
/* The thread map's line length range (texts formatted for the screen). */
#define KAVRINW_MIN_MAP_LINE_LENGTH  20
#define KAVRINW_MAX_MAP_LINE_LENGTH  32000

/* ------------------------------------------------------------------------ */
/* ConvertFlags: the 16-bit flags word of a conversion.                     */
typedef enum ConvertFlags {
    Header            = 0x0001, /* a header per message (standard unless one of the next two) */
    MessageText       = 0x0002, /* the message text */
    MaximumHeader     = 0x0004, /* field-by-field dump of all records */
    MinimumHeader     = 0x0008, /* standard header without File/Type/IDs/thread dates */
    MessageMap        = 0x0010, /* threads: the message map instead of the messages */
    FormfeedSeparated = 0x0020, /* files separated by a formfeed */
    TapcisFormat      = 0x0040, /* TapCIS message format (wins over DatabaseExport) */
    DatabaseExport    = 0x0080, /* comma-separated quoted fields with a header line */
    AnsiCharset       = 0x0100, /* keep Windows text; clear: convert to code page 437 */
    LineWrap          = 0x0200, /* wrap at the line length, with the left margin */
    StripEmptyLines   = 0x0400, /* remove empty lines from message texts */
    ExpandTabs        = 0x0800, /* expand tabs at the tab size */
    AppendOutput      = 0x1000, /* append to the output file instead of replacing it */
    NoSeparators      = 0x2000  /* no file separators at all */
} ConvertFlags;

/* ResultCode: the per-file result of a conversion, reported for every file. */
typedef enum ResultCode {
    ResultConverted        = 0,
    ResultFileNotFound     = 101, /* no match, or the probe cannot open the file */
    ResultInvalidFormat    = 102, /* not a CIM file, or a kind no converter handles */
    ResultCannotOpen       = 103, /* the converter cannot open the file */
    ResultHeaderUnreadable = 104, /* a header record cannot be read */
    ResultTextUnreadable   = 105  /* a message text cannot be read */
} ResultCode;

/* FileKind: byte 9 of a CIM file, as the kind probe returns it. */
typedef enum FileKind {
    KindEMail          = 1,   /* *.plx */
    KindForumMessage   = 2,   /* *.msg */
    KindForumThread    = 3,   /* *.thd */
    KindDisplayArticle = 5,   /* *.art */
    KindNewsStory      = 6,   /* *.nws */
    KindNotCim         = 254, /* shorter than 10 bytes, or no "VIS" "000" mark */
    KindCannotOpen     = 255  /* the file cannot be opened */
} FileKind;

/* Return codes of KAVRININIT, KAVRINEXIT and KAVRINMAIN. */
#define KAVRIN_OK               0
#define KAVRIN_OUTPUT_FAILED    1 /* KAVRINMAIN: output cannot be opened or written, is a source or a CIM file */
#define KAVRIN_NO_MEMORY        3 /* KAVRININIT: the work buffers cannot be had */
#define KAVRIN_NO_SPECS         4 /* KAVRINMAIN: the specification list is empty */
#define KAVRIN_NOT_INITIALISED  5 /* KAVRINMAIN, KAVRINEXIT and the two queries below */
#define KAVRIN_ALREADY_INIT     6 /* KAVRININIT called twice */

/* Return codes of the cabinet queries (each family has its own meanings). */
#define KAVRIN_QUERY_OK              0
#define KAVRIN_FOLDERS_NO_CABINET  100 /* DLL_GETFOLDERLIST: CABINET.DAT cannot be opened */
#define KAVRIN_FOLDERS_BAD_HEADER  101 /* DLL_GETFOLDERLIST: header short or not "CIM KEYFILE" */
#define KAVRIN_QUERY_FULL          102 /* an area (or the node array) is full */
#define KAVRIN_THREAD_NOT_THREAD   200 /* DLL_GETTHREADMAP: the file is not a forum thread */
#define KAVRIN_THREAD_UNREADABLE   201 /* DLL_GETTHREADMAP: open, header or text failure */

/* ------------------------------------------------------------------------ */
/* Status sink of KAVRINMAIN: called once per file and per specification that
 * matched nothing, synchronously, with the file's ResultCode and its name
 * (the part after the last '/') left-justified in exactly 12 characters (cut
 * to 12 when longer).  The name is valid only during the call.  A zero reply
 * stops the run after this file; any other reply goes on. */
typedef uint16_t (*KAVRIN_REPORTPROC)(void *context, uint16_t resultCode, const char *name12);
typedef struct KAVRIN_STATUSSINK { KAVRIN_REPORTPROC report; void *context; } KAVRIN_STATUSSINK;

/* Progress sink of DLL_GETMESSAGELIST: called after every tenth listed file
 * with the count listed so far and the current strings-used value.  A zero
 * reply stops the listing after this file.  The handler may move and enlarge
 * both areas of the MessageListBuffers (copying their contents and updating
 * the starts and sizes, never the used counters); the library then moves the
 * string pointers of the records it has written in this call. */
typedef uint32_t (*KAVRIN_PROGRESSPROC)(void *context, uint16_t count, uint32_t stringsUsed);
typedef struct KAVRIN_PROGRESSSINK { KAVRIN_PROGRESSPROC progress; void *context; } KAVRIN_PROGRESSSINK;

/* One folder of the folder list: the folder's directory and its name as the
 * user sees it.  Both strings lie in the caller's buffer.  The array starts at
 * the buffer's start and ends with an entry whose two pointers are null. */
typedef struct FolderListEntry { char *path; char *name; } FolderListEntry;

/* The two caller-owned areas of a message list.  The caller sets both used
 * counters to 0 before the call. */
typedef struct MessageListBuffers {
    void *recordsStart; uint32_t recordsSize; uint32_t recordsUsed;
    char *stringsStart; uint32_t stringsSize; uint32_t stringsUsed;
} MessageListBuffers;

/* One message of a folder.  A record whose path is null ends the list.  All
 * eight texts are valid (empty when missing) and lie in the strings area. */
typedef struct MessageListRecord {
    char *path; uint16_t type;
    char *senderName; char *senderId; char *recipientName; char *recipientId;
    char *subject; char *forum; char *section;
    uint32_t time;       /* creation date as seconds since 1970, local time, no DST */
    char dateText[10];   /* "MM/DD/YY" ("MM/DD/YYY" from 2000 on) */
    uint16_t mark;       /* 0 from the library; the caller's marked flag */
    uint8_t reserved[14];
} MessageListRecord;

/* One distinct message of a forum thread.  The array ends with a node whose
 * author and text are both null. */
typedef struct ThreadMapNode {
    int16_t firstChild;  /* index of the first reply, -1 when none */
    int16_t nextSibling; /* index of the next node with the same parent, -1 when none */
    char *author; char *text;
    uint32_t messageId; uint32_t parentId; /* 0 for a root, and for an orphan */
} ThreadMapNode;

/* ------------------------------------------------------------------------ */
/* KAVRININIT: allocates the three work buffers.  0, 3 (no memory), 6 (twice). */
KAVRINW_API uint16_t KAVRININIT(void);
/* KAVRINEXIT: releases them.  0, 5 (not initialised). */
KAVRINW_API uint16_t KAVRINEXIT(void);
/* KAVRINVER: stores the library version (1, 2). */
KAVRINW_API void KAVRINVER(int16_t *major, int16_t *minor);

/* KAVRINMAIN: converts every file the specifications match into outputPath.
 *   flags       ConvertFlags
 *   leftMargin  spaces before lines with LineWrap (clamped to 0..KAVRINW_MAX_LEFT_MARGIN)
 *   lineLength  with LineWrap, clamped to KAVRINW_MIN_LINE_LENGTH..KAVRINW_MAX_LINE_LENGTH
 *   tabSize     with ExpandTabs, clamped to KAVRINW_MIN_TAB_SIZE..KAVRINW_MAX_TAB_SIZE
 *   fileSpecs   array of specifications ended by a null pointer
 *   statusWindow  per-file reports; NULL: no reports and the run never stops
 * Returns 0 (run done, whatever the per-file results), 1 (the output cannot be
 * opened; or it is the same file as one of the run's sources; or it is an
 * existing CIM file, one whose first ten bytes hold the mark the kind probe
 * looks for ("VIS" "000"), also through a symbolic link: in these cases nothing
 * is reported, created, truncated or appended; or writing it failed, e.g. on a
 * full disk: what was written stays), 4 (empty list), 5 (not initialised).
 * An output that ends up empty is deleted when it is a regular file. */
KAVRINW_API uint16_t KAVRINMAIN(uint16_t flags, int16_t leftMargin, int16_t lineLength, int16_t tabSize,
                                const char *outputPath, const char *const *fileSpecs,
                                const KAVRIN_STATUSSINK *statusWindow);

/* DLL_GETFOLDERLIST: the folders of the cabinet in cabinetDir (the directory
 * that holds CABINET.DAT) plus the two baskets beside it, sorted by name after
 * the baskets.  Needs no initialisation.  Returns 0, 100, 101 or 102; the
 * terminating entry is always written when the buffer holds one. */
KAVRINW_API uint16_t DLL_GETFOLDERLIST(const char *cabinetDir, void *buffer, uint16_t bufferSize);

/* DLL_GETMESSAGELIST: one MessageListRecord per CIM file of folderPath.
 * Returns 0 (complete, or stopped by the sink), 5 (not initialised: nothing
 * written), 102 (an area is full; the records so far and the terminator stay
 * valid).  window NULL: no notifications. */
KAVRINW_API uint16_t DLL_GETMESSAGELIST(const char *folderPath, MessageListBuffers *buffers,
                                        const KAVRIN_PROGRESSSINK *window);

/* DLL_GETTHREADMAP: the reply tree of a forum thread file.  nodeCapacity is
 * the number of nodes the array holds, terminator included; the library never
 * writes beyond it.  Only AnsiCharset, LineWrap, StripEmptyLines and
 * ExpandTabs of flags are used; lineLength is clamped to
 * KAVRINW_MIN_MAP_LINE_LENGTH..KAVRINW_MAX_MAP_LINE_LENGTH.
 * Returns 0, 5, 102 (text area or node array full), 200 (not a thread),
 * 201 (unreadable). */
KAVRINW_API uint16_t DLL_GETTHREADMAP(const char *threadPath, ThreadMapNode *nodes, char *textArea,
                                      uint32_t textAreaSize, uint16_t flags, int16_t lineLength,
                                      int16_t tabSize, uint16_t nodeCapacity);

#ifdef __cplusplus
}
#endif

#endif /* KAVRINW_H */
