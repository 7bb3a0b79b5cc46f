/*
 * Plans car routes with the routino library and reduces each result to one number: a length in
 * metres or a count of list entries. Open must succeed first, since it loads the database, then
 * the profile and translation that each later call passes back to the library. A planning call
 * looks up two waypoints, calculates a route between them, reads the returned linked list and
 * frees it all before returning. Failures there come back as -1.
 */
#include "bench/routino_peer.h"

#include <routino.h>

#include <cstdlib>

namespace navi::bench {

struct RoutinoPeer::Impl {
    Routino_Database *database = nullptr;
    Routino_Profile *profile = nullptr;
    Routino_Translation *translation = nullptr;
    // The two XML calls take no handle: they drop the profiles and translations of the whole
    // process, so destroying one peer also takes them from any other still alive.
    ~Impl()
    {
        if (database != nullptr) {
            Routino_UnloadDatabase(database);
        }
        Routino_FreeXMLProfiles();
        Routino_FreeXMLTranslations();
    }
};

RoutinoPeer::RoutinoPeer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
RoutinoPeer::~RoutinoPeer() = default;

std::unique_ptr<RoutinoPeer> RoutinoPeer::Open(const std::string &dir, const std::string &prefix,
                                               const std::string &profilesXml, const std::string &translationsXml,
                                               std::string *error)
{
    if (Routino_CheckAPIVersion() != ROUTINO_ERROR_NONE) {
        *error = "routino: library and header API versions differ";
        return nullptr;
    }
    // From here on an early return destroys impl, which releases whatever was loaded so far.
    auto impl = std::make_unique<Impl>();
    impl->database = Routino_LoadDatabase(dir.c_str(), prefix.c_str());
    if (impl->database == nullptr) {
        *error = "routino: database " + dir + "/" + prefix + " does not load (error " +
                 std::to_string(Routino_errno) + ")";
        return nullptr;
    }
    if (Routino_ParseXMLProfiles(profilesXml.c_str()) != 0) {
        *error = "routino: profiles " + profilesXml + " do not load";
        return nullptr;
    }
    if (Routino_ParseXMLTranslations(translationsXml.c_str()) != 0) {
        *error = "routino: translations " + translationsXml + " do not load";
        return nullptr;
    }
    impl->profile = Routino_GetProfile("motorcar");
    impl->translation = Routino_GetTranslation("en");
    if (impl->profile == nullptr || impl->translation == nullptr) {
        *error = "routino: no motorcar profile or English translation";
        return nullptr;
    }
    // Must follow both the database load and the profile lookup, as it checks one against the
    // other.
    if (Routino_ValidateProfile(impl->database, impl->profile) != ROUTINO_ERROR_NONE) {
        *error = "routino: the motorcar profile does not fit the database (error " + std::to_string(Routino_errno) + ")";
        return nullptr;
    }
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<RoutinoPeer>(new RoutinoPeer(std::move(impl)));
}

double RoutinoPeer::Plan(double lon1, double lat1, double lon2, double lat2, bool quickest)
{
    // Routino takes latitude before longitude, the reverse of this method's parameters.
    Routino_Waypoint *points[2] = {Routino_FindWaypoint(impl_->database, impl_->profile, lat1, lon1),
                                   Routino_FindWaypoint(impl_->database, impl_->profile, lat2, lon2)};
    double length = -1;
    if (points[0] != nullptr && points[1] != nullptr) {
        const int options = (quickest ? ROUTINO_ROUTE_QUICKEST : ROUTINO_ROUTE_SHORTEST) | ROUTINO_ROUTE_LIST_TEXT_ALL;
        Routino_Output *route =
            Routino_CalculateRoute(impl_->database, impl_->profile, impl_->translation, points, 2, options, nullptr);
        if (route != nullptr) {
            const Routino_Output *last = route;
            while (last->next != nullptr) last = last->next;
            // Distances run on from the start in kilometres, so the last entry holds the total:
            // 12.5 becomes 12500 metres.
            length = static_cast<double>(last->dist) * 1000.0;
            Routino_DeleteRoute(route);
        }
    }
    // Reached on success and failure alike; free accepts the null of a waypoint that was not
    // found.
    std::free(points[0]);
    std::free(points[1]);
    return length;
}

namespace {

// Routes between two points with the given list options; the list's length
// (0 without one), -1 when not found.
int RouteWith(Routino_Database *db, Routino_Profile *profile, Routino_Translation *translation, double lon1,
              double lat1, double lon2, double lat2, int listOption)
{
    Routino_Waypoint *points[2] = {Routino_FindWaypoint(db, profile, lat1, lon1),
                                   Routino_FindWaypoint(db, profile, lat2, lon2)};
    int entries = -1;
    if (points[0] != nullptr && points[1] != nullptr) {
        Routino_Output *route =
            Routino_CalculateRoute(db, profile, translation, points, 2, ROUTINO_ROUTE_QUICKEST | listOption, nullptr);
        // Without a list option a null result can still mean success, so Routino_errno decides and
        // the count stays 0. With a list option null means failure and leaves -1.
        if (route != nullptr || (listOption == 0 && Routino_errno == ROUTINO_ERROR_NONE)) {
            entries = 0;
            for (const Routino_Output *o = route; o != nullptr; o = o->next) ++entries;
        }
        if (route != nullptr) Routino_DeleteRoute(route);
    }
    std::free(points[0]);
    std::free(points[1]);
    return entries;
}

}  // namespace

int RoutinoPeer::TurnList(double lon1, double lat1, double lon2, double lat2)
{
    return RouteWith(impl_->database, impl_->profile, impl_->translation, lon1, lat1, lon2, lat2,
                     ROUTINO_ROUTE_LIST_HTML);
}

int RoutinoPeer::Bare(double lon1, double lat1, double lon2, double lat2)
{
    // Option 0 requests no list, which makes RouteWith rely on the error code.
    return RouteWith(impl_->database, impl_->profile, impl_->translation, lon1, lat1, lon2, lat2, 0);
}

}  // namespace navi::bench
