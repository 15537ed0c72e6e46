// Fax and bitmap images: the imaging library the fax utility draws and prints pages through.
// TIFF files are read and written with libtiff; Windows BMP files are read by a reader of our own.
// Fax images are saved as one-bit TIFF, CCITT Group 3 one-dimensional, PHOTOMETRIC_MINISWHITE,
// at the image's resolution (204 x 196 dots per inch when it has none).
//
// Every function may be called from several threads at once. The load options (the page that
// file information describes and loads) are kept per thread, and so is the text of the last
// failure, which holds libtiff's own message for the file that failed.
#pragma once

#include "gdi/bitmaps.h"
#include "gdi/objects.h"
#include "kernel/types.h"

// Results: IMG_SUCCESS, or a failure below 1.
#define IMG_SUCCESS 1
#define IMG_FAILURE 0
#define IMG_ERR_NO_MEMORY (-1)
#define IMG_ERR_OPEN (-2)         // the file cannot be opened or written
#define IMG_ERR_FORMAT (-3)       // not an image this library reads, or a damaged one
#define IMG_ERR_PAGE (-4)         // the file has no such page
#define IMG_ERR_PARAMETER (-5)
#define IMG_ERR_NO_PIXELS (-6)    // the image holds no pixels
#define IMG_ERR_BITS (-7)         // a depth the operation does not take

// File formats (IMGFILEINFO.nFormat, ImgSaveFile).
#define IMG_FORMAT_UNKNOWN 0
#define IMG_FORMAT_BMP 6
#define IMG_FORMAT_TIFF 3           // any TIFF but the fax kinds below
#define IMG_FORMAT_FAX_G3 27        // one-bit TIFF, CCITT Group 3 one-dimensional
#define IMG_FORMAT_FAX_G4 28        // one-bit TIFF, CCITT Group 4 (read only)

// Byte order of 24-bit pixels.
#define IMG_ORDER_RGB 0
#define IMG_ORDER_BGR 1

// ImgAllocate: the pixels start as zero bytes (colour index 0, or black).
#define IMG_ALLOC_ZEROED 1

// ImgSaveFile: add the image as a new last page of an existing file.
#define IMG_SAVE_APPEND 1

// An image. Rows are top-down, each a multiple of 4 bytes long; one-bit rows have the leftmost
// pixel in the high bit. One- and eight-bit images have a palette; 24-bit ones have none.
// The pixels belong to the library: ImgFree releases them.
typedef struct tagIMGIMAGE {
  int nWidth;
  int nHeight;
  int nBitsPerPixel;  // 1, 8 or 24
  int nBytesPerLine;
  int nOrder;         // IMG_ORDER_RGB or IMG_ORDER_BGR, for 24-bit pixels
  int nXResolution;   // dots per inch, 0 when unknown
  int nYResolution;
  int nColors;        // palette entries in use
  RGBQUAD Palette[256];
  BOOL bAllocated;
  BYTE* pPixels;
} IMGIMAGE, *LPIMGIMAGE;

typedef struct tagIMGFILEINFO {
  int nFormat;
  int nPage;          // the page described: the selected one, or the last when there are fewer
  int nTotalPages;
  int nWidth;
  int nHeight;
  int nBitsPerPixel;  // as stored: 1 for fax pages
  int nXResolution;   // dots per inch, from the file's resolution and unit; 0 when unknown
  int nYResolution;
} IMGFILEINFO, *LPIMGFILEINFO;

typedef struct tagIMGLOADOPTIONS {
  int nPage;  // the page to describe and load, counted from 1; 0 means 1
} IMGLOADOPTIONS, *LPIMGLOADOPTIONS;

// This thread's load options; NULL restores the defaults (page 1).
int WINAPI ImgSetLoadOptions(const IMGLOADOPTIONS* pOptions);
int WINAPI ImgGetLoadOptions(LPIMGLOADOPTIONS pOptions);

// Describes a file (the selected page, and the page count). IMG_SUCCESS, or IMG_ERR_OPEN /
// IMG_ERR_FORMAT.
int WINAPI ImgGetFileInfo(LPCSTR pszPath, LPIMGFILEINFO pInfo);

// Sets up an image record of that size and depth without pixels; (0, 0, 0) makes an empty
// record. The record's earlier pixels, if any, are not freed: free them first.
int WINAPI ImgCreate(LPIMGIMAGE pImage, int nWidth, int nHeight, int nBitsPerPixel);
// Allocates the pixels of a created record (IMG_ALLOC_ZEROED).
int WINAPI ImgAllocate(LPIMGIMAGE pImage, int nFlags);
// Frees the pixels; the record is left empty.
void WINAPI ImgFree(LPIMGIMAGE pImage);

// Loads the selected page into an empty record at nBitsPerPixel: 1 stays 1, 2 to 8 give 8 bits,
// more give 24, and 0 the file's own depth made one of those; 24-bit pixels come in nOrder.
// IMG_ERR_PAGE when the file has no such page.
int WINAPI ImgLoadFile(LPCSTR pszPath, LPIMGIMAGE pImage, int nBitsPerPixel, int nOrder);
// Saves as IMG_FORMAT_FAX_G3 at 1 bit per pixel (pixels darker than mid-grey are black). Without
// IMG_SAVE_APPEND the file is replaced whole, or left as it was when writing fails.
int WINAPI ImgSaveFile(LPCSTR pszPath, const IMGIMAGE* pImage, int nFormat, int nBitsPerPixel, int nFlags);

// Scales to a new size, each new pixel taking the nearest old one.
int WINAPI ImgResize(LPIMGIMAGE pImage, int nWidth, int nHeight);
int WINAPI ImgSetResolution(LPIMGIMAGE pImage, int nXResolution, int nYResolution);

// A logical palette of the image's palette; NULL for a 24-bit image.
HPALETTE WINAPI ImgCreatePalette(const IMGIMAGE* pImage);
// A device-dependent bitmap of the image: monochrome for one-bit images, colour otherwise.
HBITMAP WINAPI ImgToBitmap(HDC hdc, const IMGIMAGE* pImage);
// Fills an empty record from a bitmap: one bit for a monochrome bitmap, 24 bits otherwise.
int WINAPI ImgFromBitmap(HDC hdc, LPIMGIMAGE pImage, HBITMAP hBitmap, HPALETTE hPalette);
// Paints the source rectangle of the image (NULL: all of it) into the destination rectangle of
// the DC, stretched, with the raster operation.
int WINAPI ImgPaint(HDC hdc, const IMGIMAGE* pImage, const RECT* pSource, const RECT* pDest, DWORD dwRop);

// The text of this thread's last failure ("" when there was none); the length copied.
int WINAPI ImgGetLastMessage(LPSTR pszBuffer, int nSize);
