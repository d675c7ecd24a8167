// korval on a web page: the debt clock in a canvas.
#include <exception>
#include <memory>

#include "app/startup.h"
#include "device/failure.h"
#include "program.h"
#include "web/page.h"
#include "web/web_host.h"
#include "web/web_storage.h"

int main() {
    int status = 1;
    try {
        auto host = std::make_unique<korval::web::WebHost>();
        korval::web::WebStorage storage;
        // The figures file's line lives in the page's storage under this name.
        auto program = std::make_unique<korval::Program>(*host, storage, korval::FIGURES_FILE);
        korval_page_started(host.get());
        status = korval::startUp(*program);
    } catch (const std::exception&) {
        status = 1;
    } catch (const korval::RunTimeFailure&) {
        // The program reports its own failures on screen; one escaping here is a fault.
        status = 1;
    }
    // The page says the clock has stopped and offers to start it again.
    korval_page_stopped(status);
    return status;
}
