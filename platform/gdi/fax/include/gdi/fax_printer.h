// The fax printer "Varnex Fax 2.0" and its driver (layer-internal C++ interface). Its jobs are
// drawn into one-bit Group 3 pages at 204 x 196 dots per inch; a spooler thread of the process
// writes each job as DRV<n>.TIF (the document name as its title) and DRV<n>.TXT (the job's text)
// into the folder the client names and tells the client window through its messages (README.md).
#pragma once

#include <string>

#include "kernel/types.h"

namespace qv::gdi::fax {

inline constexpr const char* kFaxPrinterName = "Varnex Fax 2.0";
inline constexpr const char* kFaxDriverName = "Varnex Fax";

// The client side of the protocol, as the driver speaks it.
inline constexpr const char* kClientClass = "FaxDriverClient";
inline constexpr const char* kClientTitlePrefix = "VARNEX FAX ID: ";
inline constexpr UINT kJobStart = 0x0400 + 200;   // lParam the job number; 0 refuses the job
inline constexpr UINT kJobEnd = 0x0400 + 201;
inline constexpr UINT kJobFiles = 0x0400 + 202;
inline constexpr UINT kIsTrapped = 0x0400 + 203;
inline constexpr const char* kSendFaxOpen = "SendFaxOpen";  // wParam the page count
// The client window's property naming the folder of its jobs' files: a global atom of the path
// (absolute, Windows form). A client without it gets no job.
inline constexpr const char* kClientDirectoryProperty = "VarnexFaxDirectory";
// How long the driver waits for the client's thread to take one message, in milliseconds.
inline constexpr UINT kClientTimeoutMs = 30000;

// Adds the fax printer to the printer store (not as the default printer); true when it is there
// afterwards. Removing it takes its name.
bool install_fax_printer();
bool remove_fax_printer(const std::string& name);

// Blocks until every job handed to the spooler so far has been delivered or dropped; bounded by
// the client time-outs. For tests and the demo host.
void wait_for_spooler();

}  // namespace qv::gdi::fax
