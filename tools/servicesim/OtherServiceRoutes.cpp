// The services other than flight data: logos and photos, chart products and tiles, accounts
// and the analytics collector.
#include "servicesim/ServiceSimulatorImpl.h"

#include "servicesim/SimImages.h"
#include "servicesim/SimPictures.h"

#include <algorithm>
#include <cmath>

using nlohmann::json;
using SimText::param;

namespace {

// A chart product: a name, a zoom range and the area its tiles cover.
struct ChartProduct {
    // Also the path segment of the chart's tile URLs, whose route admits only lower-case letters,
    // digits and hyphens; a name with other characters would be listed but its tiles could not be
    // fetched.
    const char* name;
    const char* description;
    // Both ends are inclusive.
    int minZoom, maxZoom;
    // Degrees, in the order west, south, east, north that the rows of kCharts and the "bounds"
    // text share. The overlap test in the tile route expects west < east, so an area crossing the
    // 180° meridian does not fit here.
    double west, south, east, north;
};
const ChartProduct kCharts[] = {
    { "sigmet-europe", "Significant weather, Europe", 3, 9, -25.0, 34.0, 45.0, 72.0 },
    { "jetstream-na", "Jet stream, North America", 2, 8, -170.0, 15.0, -50.0, 75.0 },
    { "radar-uk", "Rain radar, United Kingdom", 5, 10, -11.0, 49.5, 2.5, 61.0 },
};

// Longitude of the west edge of tile column `x`, in degrees; `x + 1` gives the east edge. At zoom
// 3 there are 8 columns of 45°, so column 4 starts at 4 / 8 * 360 - 180 = 0.
double tileLongitude(int x, int z)
{
    return x / std::pow(2.0, z) * 360.0 - 180.0;
}

// Latitude of the north edge of tile row `y`, by the inverse Web Mercator projection; `y + 1`
// gives the south edge. Rows count from the north: at zoom 1, row 0 starts at about 85.05 and row
// 1 at the equator, where n is 0.
double tileLatitude(int y, int z)
{
    double n = M_PI - 2.0 * M_PI * y / std::pow(2.0, z);
    return 180.0 / M_PI * std::atan(std::sinh(n));
}

} // namespace

// Shape and engine count for a type designator. A type not in the reference data keeps the default
// look, so callers always get something to draw; airline code and registration are left for them
// to fill in.
SimPictures::AircraftLook ServiceSimulator::Impl::lookOfType(const std::string& type) const
{
    SimPictures::AircraftLook look;
    auto known = std::find_if(data.aircraftTypes.begin(), data.aircraftTypes.end(),
        [&](const RefAircraftType& candidate) { return candidate.designator == type; });
    if (known == data.aircraftTypes.end())
        return look;
    // The helicopter test comes first, since a single-engined helicopter would otherwise be taken
    // for a light aircraft.
    if (known->description.rfind('H', 0) == 0)
        look.shape = SimPictures::AircraftShape::Helicopter;
    else if (known->engineCount() == 1)
        look.shape = SimPictures::AircraftShape::LightAircraft;
    // Only two or four engines are asked for: a count of 1 or 3 becomes 2, and 6 becomes 4.
    look.engines = known->engineCount() >= 4 ? 4 : 2;
    return look;
}

// The look for a photo id: that of the plane in the traffic when the registration is found there,
// else the default shape with an airline derived from the registration alone, so repeated requests
// agree.
SimPictures::AircraftLook ServiceSimulator::Impl::photographedAircraft(const std::string& photoId) const
{
    // Cuts at the last hyphen because registrations contain hyphens themselves: "G-ABCD-2" gives
    // "G-ABCD". An id without a hyphen is used whole, as rfind then returns npos.
    std::string registration = photoId.substr(0, photoId.rfind('-'));
    if (auto plane = traffic->planeWithRegistration(registration, 0)) {
        SimPictures::AircraftLook look = lookOfType(plane->type);
        look.airlineCode = plane->airlineIcao;
        look.registration = registration;
        return look;
    }
    // FNV-1a over the bytes of the registration. The unsigned arithmetic wraps by definition, so
    // the result is the same on every run and platform.
    uint32_t hash = 2166136261u;
    for (unsigned char c : registration)
        hash = (hash ^ c) * 16777619u;
    SimPictures::AircraftLook look;
    // Starts at the hashed position and walks on past airlines without an ICAO code. With 5
    // airlines and a hash of 13 the order is 3, 4, 0, 1, 2. An empty list never reaches the
    // modulo, and the code then stays empty.
    for (size_t i = 0; i < data.airlines.size() && look.airlineCode.empty(); ++i)
        look.airlineCode = data.airlines[(hash + i) % data.airlines.size()].icao;
    look.registration = registration;
    return look;
}

// The handlers registered here keep `this`, so the Impl has to outlive whatever calls them.
void ServiceSimulator::Impl::addOtherServiceRoutes()
{
    // Airline logos: the airline's code on its colours; thumbnails are smaller.
    route("GET", "/v1/getLogo.php", [this](const httplib::Request& request) {
        std::string code = param(request, "airlineCode");
        // An empty code is refused first, as it would otherwise match an airline whose ICAO or
        // IATA code is blank.
        bool known = !code.empty()
            && std::any_of(data.airlines.begin(), data.airlines.end(),
                [&](const RefAirline& airline) { return airline.icao == code || airline.iata == code; });
        if (!known)
            return SimReply::error(404, "No logo");
        bool thumb = param(request, "requestThumb") == "1";
        int width = thumb ? 60 : 200, height = thumb ? 20 : 60;
        // The key holds all that shapes the picture, the code and the thumbnail suffix; the
        // "logo/" prefix keeps it apart from the other kinds in the shared store.
        return SimReply::image(pictures.get(std::string("logo/").append(code).append(thumb ? "/thumb" : ""),
                                   [&] { return SimImages::png(SimPictures::airlineLogo(code, width, height)); }),
            "image/png");
    });
    // A side view of a type in an airline's colours.
    route("GET", "/v1/getImage.php", [this](const httplib::Request& request) {
        std::string code = param(request, "airlineCode");
        std::string type = param(request, "aircraftType");
        if (type.empty())
            return SimReply::error(404, "No image");
        // An unknown type is no error here: it is drawn with the default look. The airline code is
        // not checked either.
        SimPictures::AircraftLook look = lookOfType(type);
        look.airlineCode = code;
        return SimReply::image(pictures.get(std::string("side/").append(code).append("/").append(type),
                                   [&] { return SimImages::png(SimPictures::aircraftSideView(look, 300, 100)); }),
            "image/png");
    });

    // The icons of the maker's other applications, as the applications list names them.
    route("GET", R"(/appicons/([A-Za-z0-9]+)\.png)", [this](const httplib::Request& request) {
        std::string code = request.matches[1];
        // An unknown application is remembered as an empty picture.
        std::string icon = pictures.get(std::string("icon/").append(code), [&] {
            // The drawing may yield nothing; the empty string then stands for "no icon" and
            // becomes the 404 below.
            auto drawn = SimPictures::appIcon(code, kAppIconSize);
            return drawn ? SimImages::png(*drawn) : std::string();
        });
        if (icon.empty())
            return SimReply::error(404, "No icon");
        return SimReply::image(std::move(icon), "image/png");
    });

    // The application's help page, in the language asked for (always English here).
    route("GET", "/apphelp/faqv7.php", [](const httplib::Request&) {
        return SimReply::image("<html><body><h1>Help</h1>"
                               "<h2>Why is a plane missing from the map?</h2>"
                               "<p>Only planes with a position report from the last minutes are shown. Filters "
                               "hide the others: the filter button shows how many are active.</p>"
                               "<h2>How often does the map refresh?</h2>"
                               "<p>Every few seconds while it is on screen; planes move between updates along "
                               "their last heading.</p>"
                               "<h2>How do I get an alert for a flight?</h2>"
                               "<p>Open Alerts in the menu, tap + and type a flight number, a squawk or an "
                               "airline.</p></body></html>",
            "text/html; charset=utf-8");
    });

    // Photo search by registration, and the photos themselves.
    route("GET", "/searchPhotos.php", [this](const httplib::Request& request) {
        std::string text = param(request, "querytext");
        json list = json::array();
        // No photos is a normal answer, an empty list, not an error.
        if (text.empty() || text == "z.NO-REG")
            return SimReply::json(list);
        // Three photos unless photoCounts has an entry for this text; an entry of 0 gives an empty
        // list.
        int count = 3;
        {
            std::lock_guard lock(mutex);
            if (auto set = photoCounts.find(text); set != photoCounts.end())
                count = set->second;
        }
        for (int i = 0; i < count; ++i) {
            // Numbered from 1, so "G-ABCD" yields "G-ABCD-1" and on; photographedAircraft strips
            // the number again when the photo is fetched.
            std::string id = text + "-" + std::to_string(i + 1);
            list.push_back({ { "id", id }, { "filename", "photos/" + id + ".jpg" },
                { "author", "Simulated Spotter " + std::to_string(i + 1) },
                { "NINGURL", baseUrl() + "photos/" + id + ".jpg" } });
        }
        return SimReply::json(list);
    });
    // A photo "<registration>-<n>" shows that aircraft in its operator's colours; one of an
    // unknown registration gets an airline chosen by the registration.
    auto photo = [this](int width, int height) {
        // Builds a handler for one picture size. The size is captured by value, since the
        // parameters are gone by the time a request arrives.
        return [this, width, height](const httplib::Request& request) {
            std::string id = request.matches.size() > 1 ? std::string(request.matches[1]) : "photo";
            // The width alone tells the sizes apart, as each width below goes with one height. A
            // second height for the same width would need the height in the key too.
            std::string key = std::string("photo/").append(id).append("/").append(std::to_string(width));
            return SimReply::image(pictures.get(key,
                                       [&] {
                                           return SimImages::jpeg(
                                               SimPictures::aircraftPhoto(id, photographedAircraft(id), width, height));
                                       }),
                "image/jpeg");
        };
    };
    route("GET", R"(/640thumbs/([^/]+)\.jpg)", photo(640, 427));
    route("GET", R"(/photos/([^/]+)\.jpg)", photo(1024, 683));

    // Chart products and their tiles, rain cells over the product's area; tiles outside its area or
    // zoom range are 404.
    route("GET", "/charts/products", [this](const httplib::Request&) {
        json list = json::array();
        for (const auto& chart : kCharts) {
            // Room for four %g numbers of at most 13 characters, three commas and the terminator.
            // The radar-uk row reads "-11,49.5,2.5,61".
            char bounds[96];
            std::snprintf(bounds, sizeof bounds, "%g,%g,%g,%g", chart.west, chart.south, chart.east, chart.north);
            list.push_back({ { "product_url", baseUrl() + "charts/tiles/" + chart.name + "/" },
                { "product_description", chart.description },
                { "product_metadata",
                    { { "minzoom", chart.minZoom }, { "maxzoom", chart.maxZoom }, { "bounds", bounds } } } });
        }
        return SimReply::json(list);
    });
    // The pattern admits digits only, so zoom, column and row cannot be negative and need only
    // upper limits.
    route("GET", R"(/charts/tiles/([a-z0-9-]+)/(\d+)/(\d+)/(\d+)\.png)", [](const httplib::Request& request) {
        std::string name = request.matches[1];
        int z = std::stoi(request.matches[2]), x = std::stoi(request.matches[3]), y = std::stoi(request.matches[4]);
        const ChartProduct* chart = nullptr;
        for (const auto& candidate : kCharts) {
            if (name == candidate.name)
                chart = &candidate;
        }
        // Tiles along one side at this zoom, 8 at zoom 3. From 31 on the shift would not fit an
        // int; 0 makes every column and row out of range instead.
        int tiles = z < 31 ? 1 << z : 0;
        if (!chart || z < chart->minZoom || z > chart->maxZoom || x >= tiles || y >= tiles)
            return SimReply::error(404, "No tile");
        double west = tileLongitude(x, z), east = tileLongitude(x + 1, z);
        double north = tileLatitude(y, z), south = tileLatitude(y + 1, z);
        // Tiles that merely touch the area's edge count as outside. For radar-uk (-11 to 2.5) at
        // zoom 5, column 14 ends at -11.25 and is refused, column 15 spans -11.25 to 0 and is
        // drawn, column 17 starts at 11.25 and is refused.
        if (east <= chart->west || west >= chart->east || north <= chart->south || south >= chart->north)
            return SimReply::error(404, "No tile");
        SimPictures::ChartArea area { chart->west, chart->south, chart->east, chart->north };
        return SimReply::image(SimImages::png(SimPictures::rainRadarTile(name, area, z, x, y)), "image/png");
    });

    // Accounts: create, login and request_reset over form fields; failures answer 400 with a
    // {"response"} text.
    route("POST", "/auth/api/v1.php", [this](const httplib::Request& request) {
        std::string action = param(request, "action");
        std::string email = param(request, "email");
        std::string password = param(request, "password");
        // Checked before the action, so a bad address gets this answer even when the action is
        // unknown.
        if (email.empty() || email.find('@') == std::string::npos)
            return SimReply::error(400, "Please enter a valid email address");
        // Held to the end of the handler: the lookup and the insertion in "create" must be one
        // step, or two simultaneous requests could both create the same address. It also keeps the
        // `account` iterator valid.
        std::lock_guard lock(mutex);
        auto account = accounts.find(email);
        if (action == "create") {
            // Counted in bytes, and tested before the duplicate check: a short password for an
            // existing address gets the password message.
            if (password.size() < 6)
                return SimReply::error(400, "Passwords must be at least 6 characters");
            if (account != accounts.end())
                return SimReply::error(400, "An account with this email address already exists");
            accounts[email] = password;
            return SimReply::json({ { "response", "Account created" }, { "email", email } });
        }
        if (action == "login") {
            // The end test must come first, as `account` may not be dereferenced otherwise. Both
            // failures share one answer.
            if (account == accounts.end() || account->second != password)
                return SimReply::error(400, "Incorrect email address or password");
            return SimReply::json({ { "response", "Logged in" }, { "email", email } });
        }
        if (action == "request_reset") {
            if (account == accounts.end())
                return SimReply::error(400, "No account uses this email address");
            // Nothing is changed here; the stored password still logs in afterwards.
            return SimReply::json({ { "response", "A reset link has been sent" } });
        }
        // A request without an action ends up here as well.
        return SimReply::error(400, "Unknown action");
    });

    // Analytics collector: every request counts as delivered.
    route("GET", "/i", [](const httplib::Request&) { return SimReply::json({ { "result", "Success" } }); });
    // The body is not looked at, so a malformed one gets the same answer.
    route("POST", "/i", [](const httplib::Request&) { return SimReply::json({ { "result", "Success" } }); });
}
