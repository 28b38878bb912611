// A virtual foot switch on the real USB stack, for the kernel test: builds a
// USB device with the kernel's gadget framework (configfs), binds it to a USB
// device controller (in the test VM the dummy controller, whose host side
// enumerates it through usbcore and usbhid like a plugged-in device), and
// logs every report that reaches one of its HID functions (device_log.h):
//
//   output 7: 80 00 00 00 00 00 00
//
//   gadget-footswitch --tag TAG --function KIND:LOG [--function KIND:LOG ...]
//                     [--vendor HEX] [--product HEX] [--udc NAME]
//                     [--unplug-after N] [--stall-after N [--resume-after SECONDS]]
//
// Each --function adds a HID interface with the report descriptor KIND of
// report_descriptors.h ("vendor" or "keyboard") and its own log file; the
// interfaces are numbered 0, 1, ... in the order given. TAG names the gadget
// in configfs and is its serial number, which the host shows as HID_UNIQ=TAG
// in the uevent of each of its hidraw nodes. The ids default to 2C7E:3102,
// the controller to the first one in /sys/class/udc.
//
// The counts below are of the reports received by "vendor" interfaces:
// - --unplug-after N: after the N-th report the gadget is unbound from its
//   controller, and the host sees the device unplugged.
// - --stall-after N: after the N-th report the gadget stops reading its
//   vendor interfaces, and with --resume-after S reads again S seconds later.
//   The gadget's HID function keeps a few unread reports queued on its OUT
//   endpoint (four in Linux 6.1); then the host's writes time out.
//
// The gadget lives until SIGTERM or SIGINT. Then the program logs what is
// still queued, unbinds the gadget and removes it from configfs. It runs under
// SCHED_FIFO: on a single-CPU machine it takes each report, and unbinds,
// before the writer on the host side gets the CPU back. Exit code 0, or 1
// with a message on standard error when the gadget cannot be made or run.
// On every way out the program takes down what it made of the gadget, and
// nothing else: a failed start leaves no half-built gadget in configfs, and
// no gadget bound to its controller, for the next one to trip over.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "device_log.h"
#include "report_descriptors.h"

namespace {

const std::string kGadgetRoot = "/sys/kernel/config/usb_gadget/";

volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int) { stopRequested = 1; }

void tearDownLiveGadget();

void report(const std::string& what, int error) {
  std::fprintf(stderr, "gadget-footswitch: %s: %s\n", what.c_str(), std::strerror(error));
}

// A failure anywhere ends the program; what it made of the gadget goes first.
[[noreturn]] void failWith(const std::string& what, int error) {
  report(what, error);
  tearDownLiveGadget();
  std::exit(1);
}

[[noreturn]] void fail(const std::string& what) { failWith(what, errno); }

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: gadget-footswitch --tag TAG --function KIND:LOG [--function KIND:LOG ...]\n"
               "         [--vendor HEX] [--product HEX] [--udc NAME]\n"
               "         [--unplug-after N] [--stall-after N [--resume-after SECONDS]]\n");
  std::exit(2);
}

long parseNumber(const std::string& text, int base, long low, long high) {
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text.c_str(), &end, base);
  if (errno != 0 || end == text.c_str() || *end != '\0' || value < low || value > high) usage();
  return value;
}

// Writes a configfs attribute whole, in one write: configfs takes each write
// as the complete new value. 0, or the errno of the failed call.
int tryWriteAttribute(const std::string& path, const void* data, std::size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  ssize_t written = ::write(fd, data, size);
  int error = written < 0 ? errno : written != static_cast<ssize_t>(size) ? EIO : 0;
  ::close(fd);
  return error;
}

void writeAttribute(const std::string& path, const void* data, std::size_t size) {
  int error = tryWriteAttribute(path, data, size);
  if (error != 0) failWith("write " + path, error);
}

void writeAttribute(const std::string& path, const std::string& text) {
  writeAttribute(path, text.data(), text.size());
}

std::string readAttribute(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("open " + path);
  char buffer[512];
  ssize_t count = ::read(fd, buffer, sizeof buffer - 1);
  if (count < 0) fail("read " + path);
  ::close(fd);
  std::string text(buffer, static_cast<std::size_t>(count));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The first USB device controller by name: /sys/class/udc holds one entry
// each.
std::string firstController() {
  DIR* directory = ::opendir("/sys/class/udc");
  if (directory == nullptr) fail("open /sys/class/udc");
  std::string first;
  while (const dirent* entry = ::readdir(directory)) {
    std::string name = entry->d_name;
    if (name[0] != '.' && (first.empty() || name < first)) first = name;
  }
  ::closedir(directory);
  if (first.empty()) failWith("no USB device controller in /sys/class/udc", ENODEV);
  return first;
}

double now() {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

struct Function {
  const descriptors::Descriptor* descriptor = nullptr;
  std::string logPath;
  std::string name;  // "hid.N" in configfs
  int log = -1;
  int device = -1;   // /dev/hidgN, opened non-blocking
  bool open = true;  // false after a read error: no longer polled
  bool isVendor() const { return std::strcmp(descriptor->name, "vendor") == 0; }
};

// The gadget in configfs. It records each entry it makes there, so that
// tearDown() removes exactly those, whichever step failed; the destructor
// and a failure's exit (failWith) run it.
class Gadget {
 public:
  Gadget(std::string tag, unsigned vendor, unsigned product, std::string controller,
         std::vector<Function>& functions)
      : tag_(std::move(tag)),
        vendor_(vendor),
        product_(product),
        controller_(std::move(controller)),
        functions_(functions),
        dir_(kGadgetRoot + tag_) {
    live_ = this;
  }
  ~Gadget() {
    tearDown();
    live_ = nullptr;
  }
  Gadget(const Gadget&) = delete;
  Gadget& operator=(const Gadget&) = delete;

  // Builds the gadget in configfs and binds it: from here on the host can
  // see it. Then opens each function's /dev/hidgN.
  void create() {
    char text[16];
    makeDirectory(dir_);
    std::snprintf(text, sizeof text, "0x%04x", vendor_);
    writeAttribute(dir_ + "/idVendor", text);
    std::snprintf(text, sizeof text, "0x%04x", product_);
    writeAttribute(dir_ + "/idProduct", text);
    writeAttribute(dir_ + "/bcdDevice", "0x0100");
    writeAttribute(dir_ + "/bcdUSB", "0x0200");
    makeDirectory(dir_ + "/strings/0x409");
    writeAttribute(dir_ + "/strings/0x409/manufacturer", "fsprog kernel test");
    writeAttribute(dir_ + "/strings/0x409/product", "Virtual foot switch " + tag_);
    writeAttribute(dir_ + "/strings/0x409/serialnumber", tag_);
    makeDirectory(dir_ + "/configs/c.1");
    writeAttribute(dir_ + "/configs/c.1/MaxPower", "100");
    makeDirectory(dir_ + "/configs/c.1/strings/0x409");
    writeAttribute(dir_ + "/configs/c.1/strings/0x409/configuration", "HID");
    for (std::size_t i = 0; i < functions_.size(); ++i) {
      Function& function = functions_[i];
      function.name = "hid." + std::to_string(i);
      std::string path = dir_ + "/functions/" + function.name;
      makeDirectory(path);
      // No boot protocol: the keyboard's reports carry report ids.
      writeAttribute(path + "/subclass", "0");
      writeAttribute(path + "/protocol", "0");
      writeAttribute(path + "/report_length", std::to_string(function.descriptor->reportLength));
      writeAttribute(path + "/report_desc", function.descriptor->data, function.descriptor->size);
      // The order of the links is the order of the interfaces.
      makeLink(path, dir_ + "/configs/c.1/" + function.name);
    }
    writeAttribute(dir_ + "/UDC", controller_ + "\n");
    bound_ = true;
    for (Function& function : functions_) openDevice(function);
  }

  // Takes the gadget off its controller: to the host, the device is
  // unplugged. Does nothing when it is not bound.
  void unbind() {
    if (!bound_) return;
    for (Function& function : functions_) {
      if (function.device >= 0) ::close(function.device);
      function.device = -1;
    }
    writeAttribute(dir_ + "/UDC", "\n");
    bound_ = false;
  }

  // Closes the functions' devices, unbinds the gadget and removes what
  // create() made in configfs, the last made first. Goes on past a failure,
  // reporting it on standard error; false when something could not be
  // undone. Never exits, and a second call finds nothing left to do.
  bool tearDown() {
    bool complete = true;
    for (Function& function : functions_) {
      if (function.device >= 0) ::close(function.device);
      function.device = -1;
    }
    if (bound_) {
      bound_ = false;
      int error = tryWriteAttribute(dir_ + "/UDC", "\n", 1);
      if (error != 0) {
        report("unbind " + dir_, error);
        complete = false;
      }
    }
    while (!made_.empty()) {
      const Entry& entry = made_.back();
      if ((entry.isLink ? ::unlink(entry.path.c_str()) : ::rmdir(entry.path.c_str())) != 0) {
        report("remove " + entry.path, errno);
        complete = false;
      }
      made_.pop_back();
    }
    return complete;
  }

  bool bound() const { return bound_; }

  // The gadget that a failure's exit takes down: the one alive, if any.
  static Gadget* live() { return live_; }

 private:
  struct Entry {
    std::string path;
    bool isLink;
  };

  void makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0) fail("mkdir " + path);
    made_.push_back({path, false});
  }

  void makeLink(const std::string& target, const std::string& path) {
    if (::symlink(target.c_str(), path.c_str()) != 0) fail("link " + path);
    made_.push_back({path, true});
  }

  // configfs shows the function's character device as "major:minor"; the
  // class device under /sys/dev/char names its node in /dev.
  void openDevice(Function& function) {
    std::string number = readAttribute(dir_ + "/functions/" + function.name + "/dev");
    std::string uevent = readAttribute("/sys/dev/char/" + number + "/uevent");
    std::size_t at = uevent.find("DEVNAME=");
    if (at == std::string::npos) failWith("no DEVNAME for " + number, ENODEV);
    std::size_t end = uevent.find('\n', at);
    std::string node = "/dev/" + uevent.substr(at + 8, end == std::string::npos ? std::string::npos
                                                                                : end - at - 8);
    // devtmpfs makes the node shortly after the device is registered.
    for (int tries = 0; function.device < 0; ++tries) {
      function.device = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (function.device >= 0) break;
      if (errno != ENOENT || tries == 200) fail("open " + node);
      ::usleep(10000);
    }
  }

  std::string tag_;
  unsigned vendor_;
  unsigned product_;
  std::string controller_;
  std::vector<Function>& functions_;
  std::string dir_;
  bool bound_ = false;
  std::vector<Entry> made_;  // in the order made
  static Gadget* live_;
};

Gadget* Gadget::live_ = nullptr;

void tearDownLiveGadget() {
  if (Gadget::live() != nullptr) Gadget::live()->tearDown();
}

void logLine(const Function& function, const std::string& line) {
  if (!devicelog::logLine(function.log, line)) fail("write " + function.logPath);
}

// Reads one report, if one is queued, and logs it. False when nothing was
// read. A read error is logged and ends the polling of that function.
bool takeReport(Function& function) {
  // f_hid hands over one OUT transfer per read; a buffer shorter than the
  // transfer would leave the rest for the next read.
  unsigned char report[256];
  ssize_t count;
  do {
    count = ::read(function.device, report, sizeof report);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    if (errno == EAGAIN) return false;
    logLine(function, std::string("read error: ") + std::strerror(errno));
    function.open = false;
    return false;
  }
  logLine(function, devicelog::reportLine("output", static_cast<std::size_t>(count), report,
                                          static_cast<std::size_t>(count)));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string tag;
  unsigned vendor = 0x2C7E;
  unsigned product = 0x3102;
  std::string controller;
  long unplugAfter = 0;
  long stallAfter = 0;
  long resumeAfter = 0;
  std::vector<Function> functions;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (i + 1 >= argc) usage();
    std::string value = argv[++i];
    if (option == "--tag") {
      tag = value;
    } else if (option == "--function") {
      std::size_t colon = value.find(':');
      if (colon == std::string::npos) usage();
      Function function;
      function.descriptor = descriptors::find(value.substr(0, colon).c_str());
      function.logPath = value.substr(colon + 1);
      if (function.descriptor == nullptr || function.logPath.empty()) usage();
      functions.push_back(function);
    } else if (option == "--vendor") {
      vendor = static_cast<unsigned>(parseNumber(value, 16, 1, 0xFFFF));
    } else if (option == "--product") {
      product = static_cast<unsigned>(parseNumber(value, 16, 1, 0xFFFF));
    } else if (option == "--udc") {
      controller = value;
    } else if (option == "--unplug-after") {
      unplugAfter = parseNumber(value, 10, 1, 1000000);
    } else if (option == "--stall-after") {
      stallAfter = parseNumber(value, 10, 1, 1000000);
    } else if (option == "--resume-after") {
      resumeAfter = parseNumber(value, 10, 1, 3600);
    } else {
      usage();
    }
  }
  // The serial number string: short, and a plain configfs directory name.
  if (tag.empty() || tag.size() > 32 || tag.find('/') != std::string::npos || functions.empty() ||
      (resumeAfter > 0 && stallAfter == 0)) {
    usage();
  }
  if (controller.empty()) controller = firstController();

  // The stop signals stay blocked except while the program waits in ppoll,
  // so that a stop request cannot slip in between the check and the wait.
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigset_t stopSignals;
  sigset_t waitMask;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
  sigdelset(&waitMask, SIGTERM);
  sigdelset(&waitMask, SIGINT);

  sched_param priority{};
  priority.sched_priority = 10;
  if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0) fail("sched_setscheduler SCHED_FIFO");

  for (Function& function : functions) {
    function.log =
        ::open(function.logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (function.log < 0) fail("open " + function.logPath);
  }

  Gadget gadget(tag, vendor, product, controller, functions);
  gadget.create();

  long vendorReports = 0;
  bool stalled = false;
  double resumeAt = 0;
  std::vector<pollfd> polled;
  std::vector<Function*> polledFunctions;
  while (!stopRequested) {
    polled.clear();
    polledFunctions.clear();
    if (gadget.bound()) {
      for (Function& function : functions) {
        if (!function.open || (stalled && function.isVendor())) continue;
        polled.push_back({function.device, POLLIN, 0});
        polledFunctions.push_back(&function);
      }
    }
    timespec timeout{};
    timespec* timeoutOrNull = nullptr;
    if (stalled && resumeAfter > 0) {
      double left = resumeAt - now();
      if (left < 0) left = 0;
      timeout.tv_sec = static_cast<time_t>(left);
      timeout.tv_nsec = static_cast<long>((left - static_cast<double>(timeout.tv_sec)) * 1e9);
      timeoutOrNull = &timeout;
    }
    int ready = ppoll(polled.data(), polled.size(), timeoutOrNull, &waitMask);
    if (ready < 0 && errno != EINTR) fail("ppoll");
    if (stalled && resumeAfter > 0 && now() >= resumeAt) {
      stalled = false;
      for (Function& function : functions) {
        if (function.isVendor()) logLine(function, "reading again");
      }
    }
    if (ready <= 0) continue;
    for (std::size_t i = 0; i < polled.size(); ++i) {
      if (polled[i].revents == 0) continue;
      Function& function = *polledFunctions[i];
      if (!takeReport(function) || !function.isVendor()) continue;
      ++vendorReports;
      if (vendorReports == unplugAfter) {
        gadget.unbind();
        logLine(function, "unplugged");
        break;
      }
      if (vendorReports == stallAfter) {
        stalled = true;
        resumeAt = now() + static_cast<double>(resumeAfter);
        logLine(function, "stalled");
        break;
      }
    }
  }

  // What reached the gadget but was not read yet is part of what the host
  // sent: log it before the gadget goes.
  if (gadget.bound()) {
    for (Function& function : functions) {
      while (function.open && takeReport(function)) {
      }
    }
  }
  bool removed = gadget.tearDown();
  for (Function& function : functions) ::close(function.log);
  return removed ? 0 : 1;
}
