// Stands in for the assertion macros that AppKit and Foundation pull in on a Mac. Unless
// __ASSERT_MACROS_DEFINE_VERSIONS_WITHOUT_UNDERSCORES is defined as 0 they define function-like
// macros with these plain names, which silently rewrite any C++ name they meet followed by "(";
// in a release build most expand to nothing. scripts/check-apple-shells includes this first in
// every Objective-C++ file, without that definition, so a clash fails here.
#pragma once

#ifndef __ASSERT_MACROS_DEFINE_VERSIONS_WITHOUT_UNDERSCORES
#define __ASSERT_MACROS_DEFINE_VERSIONS_WITHOUT_UNDERSCORES 1
#endif

#if __ASSERT_MACROS_DEFINE_VERSIONS_WITHOUT_UNDERSCORES
#define check(assertion)
#define check_noerr(error_code)
#define check_string(assertion, message)
#define check_noerr_string(error_code, message)
#define verify(assertion) ((void)(assertion))
#define verify_noerr(error_code) ((void)(error_code))
#define verify_string(assertion, message) ((void)(assertion))
#define verify_noerr_string(error_code, message) ((void)(error_code))
#define verify_action(assertion, action) ((void)(assertion))
#define verify_noerr_action(error_code, action) ((void)(error_code))
#define ncheck(assertion)
#define ncheck_string(assertion, message)
#define nverify(assertion) ((void)(assertion))
#define nverify_string(assertion, message) ((void)(assertion))
#define require(assertion, label) do { if (!(assertion)) goto label; } while (0)
#define require_noerr(error_code, label) do { if ((error_code) != 0) goto label; } while (0)
#define require_action(assertion, label, action) do { if (!(assertion)) { action; goto label; } } while (0)
#define require_quiet(assertion, label) require(assertion, label)
#define require_noerr_quiet(error_code, label) require_noerr(error_code, label)
#define require_action_quiet(assertion, label, action) require_action(assertion, label, action)
#define require_string(assertion, label, message) require(assertion, label)
#define require_noerr_string(error_code, label, message) require_noerr(error_code, label)
#define require_noerr_action(error_code, label, action) do { if ((error_code) != 0) { action; goto label; } } while (0)
#define require_noerr_action_quiet(error_code, label, action) require_noerr_action(error_code, label, action)
#define require_noerr_action_string(error_code, label, message, action) require_noerr_action(error_code, label, action)
#define require_action_string(assertion, label, message, action) require_action(assertion, label, action)
#define nrequire(assertion, label) require(!(assertion), label)
#define nrequire_quiet(assertion, label) require(!(assertion), label)
#define nrequire_action(assertion, label, action) require_action(!(assertion), label, action)
#define nrequire_action_quiet(assertion, label, action) require_action(!(assertion), label, action)
#define nrequire_string(assertion, label, message) require(!(assertion), label)
#define debug_string(message)
#endif
