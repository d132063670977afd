#include "diagnostics/run_title.hpp"

namespace vesk::portable {

// No check mode, fixture or window is wired in yet: the run ends here.
void run_title(const PiImage&, const Bytes&, const Bytes&, const Bytes&, const PiImage&, const Bytes&,
               const MainAssets&, const std::string&, const std::string&, const std::string&,
               const std::string&, const std::string&, const std::string&, const std::string&,
               const std::string&, const std::string&, const std::string&, const std::string&,
               const std::string&, const std::string&, const std::string&, const std::string&,
               const std::string&, const std::string&, const std::string&, const std::string&,
               const std::string&, const std::string&, const std::string&, const std::string&,
               const std::string&, const std::string&, const std::string&, const std::string&,
               const std::string&, const std::string&, const std::string&, const std::string&,
               const std::string&, const std::string&, const std::string&, const std::string&, bool) {}

}  // namespace vesk::portable
