#include "pass_driver.h"

#include "run_state.h"

namespace brevix {

void CompressDocument(std::string& /*doc*/, std::string_view /*log_name*/,
                      std::string_view /*dest_name*/) {
  // Stands in until the document pipeline replaces it: no pass exists yet,
  // so every document is refused as not HTML and left untouched.
  Run().last_error = kNotHtml;
}

}  // namespace brevix
