#pragma once
// Loading movies and variables into clips and levels: the road that MovieClip's network
// methods (getURL, loadMovie, loadVariables, unloadMovie), the GetURL and GetURL2 actions
// and loadMovieNum share. Movie loads go through the context's movie-load queue, variable
// loads straight to the data transport.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Avm1Context;
struct Avm1Value;
class Avm1Object;
class MovieClip;

namespace Avm1MovieLoading {

constexpr const char16_t* FormContentType = u"application/x-www-form-urlencoded";

struct Request {
    std::u16string url;
    // 0 GET, 1 POST.
    int32_t method = 0;
    // Never null.
    std::shared_ptr<std::vector<uint8_t>> body = std::make_shared<std::vector<uint8_t>>();
};

// `method`: 0 GET, 1 POST, none sends no variables.
Request BuildRequest(Avm1Context* context, const std::u16string& url, std::optional<int32_t> method,
                     Avm1Object* variablesSource);
// An empty url unloads the clip; an absent one does nothing.
void LoadMovie(Avm1Context* context, MovieClip* clip, const std::optional<std::u16string>& url,
               std::optional<int32_t> method, Avm1Object* variablesSource, const char* callerName);
// Sets the name=value pairs of the reply on targetObject, then raises the clip's data event.
void LoadVariables(Avm1Context* context, MovieClip* clip, Avm1Object* targetObject, const std::u16string& url,
                   std::optional<int32_t> method, Avm1Object* variablesSource);
// "_level" + a number: the number (truncated; INT32_MIN out of range); -1 for other text.
int32_t ParseLevelName(const std::u16string& name);
// The level, made empty on the stage when missing; null for a negative level or no stage.
MovieClip* GetOrCreateLevel(Avm1Context* context, int32_t level);
// The empty level clip of loadMovieNum: on the stage at depth `level`; null unless the
// root sits on the stage.
MovieClip* CreateLevel(Avm1Context* context, int32_t level);
// Form text of the object's enumerable variables (names starting "__" and functions
// skipped), escaped, with "%20" as "+".
std::u16string EncodeFormVariables(Avm1Object* object, Avm1Context* context);
// url + "?" + query, or "&" when url has a "?" already; url alone for an empty query.
std::u16string AppendQuery(const std::u16string& url, const std::u16string& query);

// MovieClip.prototype's getURL, loadMovie, loadVariables and unloadMovie.
void InstallMovieClipMethods(Avm1Context* context);
// The loading builtins of a set: the MovieClip methods above and MovieClipLoader.
void Install(Avm1Context* context);
// The receiver's "meth" member called with the method argument: 0 none, 1 GET, 2 POST.
int32_t ReadMethod(Avm1Context* context, const Avm1Value& receiver, const Avm1Value& methodArgument);

}  // namespace Avm1MovieLoading
