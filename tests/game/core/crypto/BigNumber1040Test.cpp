/*
 * Checks the fixed-width arithmetic of BigNumber1040, which holds 1040 bits as 65 digits of 16
 * bits, least significant digit first. Operands enter as hexadecimal text through FromHex or as
 * single bits through Power2, and results are mostly compared as text from ToHex. Tables of
 * precomputed cases cover division, multiplication and modular powers, while a seeded generator
 * feeds a test of the division identity. The remaining tests pin down edge cases: zero divisors,
 * wrapping at 1040 bits, borrows across the whole number, shifts and byte conversion. Many
 * operations overwrite their first argument, so the tests copy or rebuild operands they need
 * again.
 */
#include "game/core/crypto/BigNumber1040.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Numbers from hexadecimal text (most significant first).
BigNumber1040 FromHex(const char* hex)
{
    // The digits must be zero before the loop, because it only ORs bits in. Text shorter than 260
    // characters then leaves the higher digits at 0.
    BigNumber1040 n;
    n.Clear();
    size_t len = std::strlen(hex);
    for (size_t i = 0; i < len; ++i) {
        // Walks the text from its last character, so i is the position of the hex digit counted
        // from the least significant end.
        char c = hex[len - 1 - i];
        // Understands 0-9 and lowercase a-f only, and does not validate; the tables and literals
        // must keep to that alphabet.
        int v = c <= '9' ? c - '0' : c - 'a' + 10;
        // Four hex characters fill one 16-bit digit. For "12f89", the characters 9, 8, f and 2 go
        // to bits 0, 4, 8 and 12 of digits[0], giving 0x2f89, and the 1 at i = 4 lands in
        // digits[1]. Text longer than 260 characters would index past the array.
        n.digits[i / 4] |= (uint16_t)(v << (4 * (i % 4)));
    }
    return n;
}

// Produces canonical text: lowercase, no leading zeros, and "0" for zero. Equal numbers therefore
// give equal strings, which is what lets the tests compare numbers as text. Expected strings in
// the tables must be written in the same form.
std::string ToHex(const BigNumber1040& n)
{
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    // Starts at the topmost hex digit, i = 259, which is bits 12 to 15 of digits[64]. The index
    // must be signed for the loop to end after i = 0.
    for (int i = BigNumber1040::kDigits * 4 - 1; i >= 0; --i) {
        int v = (n.digits[i / 4] >> (4 * (i % 4))) & 15;
        // Zeros are dropped only while nothing has been written yet; later zeros are significant
        // and stay.
        if (s.empty() && v == 0)
            continue;
        s += kHex[v];
    }
    return s.empty() ? "0" : s;
}

// Gives 2^bit for a bit from 0 to 1039. For 1039 the index is 1039 / 16 = 64 and the shift is 15,
// so the top digit becomes 0x8000 and the other digits stay 0.
BigNumber1040 Power2(int bit)
{
    BigNumber1040 n;
    n.Clear();
    n.digits[bit / 16] = (uint16_t)(1u << (bit % 16));
    return n;
}

// Reference values computed with arbitrary-precision integers.
struct DivCase { const char* a; const char* m; const char* q; const char* r; };
// Each row satisfies a = q * m + r with r below m. The rows mix one-digit divisors such as "2" and
// "ffff" with longer ones, and end with extreme values. With every bit of a set, dividing by 10000
// simply splits off the lowest 16-bit digit as the remainder ffff, and dividing by the number one
// smaller gives quotient 1 and remainder 1.
const DivCase kDivCases[] = {
    {"64ec0717e2585f27b2a13df704043041d618befac01360990c25e40a07b8aa964c16f4622ff49b030af42ccc1cd9c8145deecb788569e9e2c16899b99de94e46ac455000009b9bd9a21343fdaf16c9723cfc015cf05f45c42cb0d54ef062da44add5fadfbcb85eb0db23ad962f453c2593afb5e3529190e749622c0a85ff4e000c37", "2", "3276038bf12c2f93d9509efb82021820eb0c5f7d6009b04c8612f20503dc554b260b7a3117fa4d81857a16660e6ce40a2ef765bc42b4f4f160b44cdccef4a7235622a800004dcdecd109a1fed78b64b91e7e00ae782fa2e216586aa778316d2256eafd6fde5c2f586d91d6cb17a29e12c9d7daf1a948c873a4b1160542ffa700061b", "1"},
    {"6fb3a68c6f3e875fb8ec0e90e8fbf659e25d75b027bab56c702054c51b90a4c79920b7a1d1f39a6c38f8a83a922c43d2484f0b4ff3a190beedc8f5229d1069650a037fd4dc239fcf7d518165b03894594b1f7248845e5dfa488d68d953c1f725e6d0dcec646fd1586876ec3ce65610a35b84b752c9dbccf6d329544fc0a74bb450b1", "12f89", "5e356cf447682fd5dc11fbba0a7f063ac31963c8082de760d603361db1fea37df9d774df483459e6bf5a9dc4f9e20a04289ff08e1fbe962e18999806f98563b4893549c52e251d86eaf9e14eab9cedb917b72207dca6aeb3c8866b3a3fdc56600b56019a3886d0da85168eecea7f376374d79a90894d284732be3ef1b1afe8d2", "2a4f"},
    {"610c367108a783b32c25b7de81b267ac6c0420a14fff61a9c2283f77723f5b92e53f7f5224b590e68860c337cf210ea8869c86232310b0df659017d74f8a82cd12f2478916a85b8cb98bb01f32105c1d6a13b5c3bd1a984f71c577f1109fb65fab3d6837c9c563272e6fef51783759034ff7837bca06394b50170b62d67245c4c9de", "ad95", "8f206b63ed7e3427aeb02874d796d370fd69ffe7639eed0134776ee9a4a39017b8257724b2178b63bde43d39f7b2e3343713ed8f583ea36396582d2978757e656019ab0e19d29cce5dde0baac5cc8e248663dee852b241efd26797e4dba11e7ab737e36ca50c515cf79b1c2c7fba759f9887bf9758b0fbfb0bcc786ba6e70951", "a0b9"},
    {"4ddaa881a3784c2e76f3cfdcacc140f059c074acb1fa6ffd4b514645eb0ef5d789c81a559b143f2e037cf62be05d1f3efa5248305af07f6f14c1891920fa3da25d22ba1c9d496346f4be85d86d037ee526c3fc0094c43fd920ffd76a4b20ac31d50ab069cf370aba3d57e1fe8e36646c811ca50285a2e2147fc7e0d93c1fc3750607", "1d6c65e55", "2a55fac64ae11ee66c3240af8878cb3b18ae6674ae68f2f25a5192d16331e579e5ad7c601b7e09a2f155aa0c66e25521b292ce5f11e9c8b33bcff8cb6d101d2f340cc56b46952a2493dad256396dcbd9ed6dd4b4c819dc3d77d4ad7cdba30c848cf504fa1ca4b5cc9a7ff17f2e21221d3701a8c1f9839e19147f162b5dd1", "134f621a2"},
    {"cd85b1f4b684ceff93f8a47f4ad615922b90300a17590420789dd9e75e68520382963e8c7e8f5ae219f6adc1bb90fda544c48fc90fad151d91eb55c493eb433a28638b63c9dcfa2056d4b2edc3f7065877e2f3a3e5382f15aee5c4efbc9c304ca1fb7341f9b1bbdcd0af5dab15520e6500c4f48d1d812416b54a0edca3", "ad3640feb718a5ac46cb3bde47eedc6451fbcb14c2e0c5730a16ce09dc59f63506ab3dc64ed262743311877096a874ed58f859e04a79d63b88a8df933fdc5", "12fc0d847fe09ab4ac580c3a7511643e052b75c6b17ff1aedc8f3b126e04b45c7090e8fcad40a51387af5367ecefc714ca05dcbd78a086a9a534ffc8d3be62", "35e96f29447c7cfc2531079f1959a6203e67fee1d5844b6f65ae9161a2212b922c20b1ce011c833eed6bc6cf0cd6a926ffd4288fe754fd8a5de103c708139"},
    {"7f367bbbe33c2e372cca7710d6efe9f97729e9dd6386a8b4396fbdb774e65a95b96ca981fe3403bdfa003afad598defb8997da61b55f8070f5a48bf71abf5ea9895447a574fb4df22693a5f96bcd40d5b9ddb752fa2cd169183583a3c3f4e3953908b73dc58156def0193b9e81c6c990586660eafbf92fb0e6fd9194ff8571a58fc3", "72b7683691b2886638e39ac458b79016183e5091bbf22bc70922f6dca830c333c360f53fd09ac4d3a272475f67e4271f0f158f4d91b46fa0d99fec99069f28f62f43f3484eb26e4b868abadfa271603998b5569ddbb3a9406b69fd29593d7db747ace8d978e97752246531a33fe6ba5fb14769e895e8b143c9065c3676441f826679", "1", "c7f13855189a5d0f3e6dc4c7e3859e35eeb994ba7947ced304cc6daccb59761f60bb4422d993eea578df39b6db4b7dc7a824b1423ab10d01c049f5e142035b35a10545d2648dfa6a008eb19c95be09c212860b51e792828accb867a6ab765ddf15bce644c97df8ccbb409fb41e00f30a71ef70266107e6d1df7355e89415223294a"},
    {"4d30a82dc46fd3d6862ed8d91cee6da3a27b8aebd4eca8e8038058d5e24416e23d5f9150dda89df6a7e97df2c3834a6a27801a472e7c1b1a46f23ad824108a8032cbc3d62ee0d9572a8c5f2fd548d6edc069859f4685ac29e30d2d1af7c894858a65b74b8324588ce8f06bc49f094c7c296fdd4f14f14eb7f799af0dc6dca1180b35", "ef902ee3beeee50a338223ae04e4453bc0b26a62c43d113bab18159ad5c7dd0ea1728f2aafbe8f83754c97292db8a07c71023c305c5d4cd4a1b7626dd7719ba8818e2cafbcf1794c912ee244538e5d08e63178745d808fba594125e7e7ae3d96acdc1ea2bc0be04ccddde538b715c553f916f032139bb205bf0f7a35e9a4d52d", "527c", "6f521af6d2c250be36621712f0e4f5d10e6caa3a0bce8dcbc23fd2ca85447a92abf7d8b073b108aa246e5aec01948f06a5ea89797b4cf427287d47d9cb9cd3ad78a83f3bfb85e2f50800596cc42bd65e2d13a83533da94331368533e8c65720b7adc8c1574f3a9cba0dd6ceba4bbaef9dd42b267f047e59e2e694fe8a8f85f69"},
    {"e96c75b5cff03be503ae7cdb8e8b4b98bdb99c459a52edea834d3dd7f59548c36f75f070124c6a7a87345150cde21df5b7dae02118cfefb511d0ae3c0965900fca8b7622d553e5f0a21e93ace566a607025f887218cd239", "64465b2ecf13bc41aa8a0e7ed8b64be2eaf6e841e8d9cb242486c134d17a016c835bfc8014b85ee0562ba3a201dc648238dd57324ca12d8e965e2aacc3dd13e8ef161c7c1fb91c6ac950f019e2da30bb28cce131e2c3adc", "2", "20dfbf5831c8c361ae9a5fdddd1eb3d2e7cbcbc1c89f57a23a3fbb6e52a145ea68bdf76fe8dbacb9dadd0a0cca2954f1462031bc7f8d9497e51458e281ab683dec5f3d2a95e1ad1b0f7cb3791fb24490b0c5c60e5345c81"},
    {"dfaef3e0105626d897ad3769c91461e6643dbec1a61c983ceb9e49425c45ca1ed8bc375e859d845318131b1b31b0e7087c82c5d705ecffeed1d52be59ffde38d1382d7ce8f3835ffc5c9912b50483fb5c97799c83f17fd592da4b44f24d975481bde66356b279109d383576a92e8ed89f2f7a01cdfe2af335554474df752ae4ac14d", "d95cb7b115d7412dac1a72f2b78b32154d75cf1b81e283099edd98143b514fc57b9fa4b28fa70adc53e92b71e3cc39dc06c22ba35dc4ce5fb3b183981a1865ed2559e43bd3ad64b8561fd1", "10771e39562cbadd43e559816df39617f34522306e948f9cd7dc8fb2e4d588720d0ab5452bc1edb9350fea834b0d948d685f65f4b83f69f", "d274af5e4c16d9bcc0bf9e368186c70d304b00156954c90d78d1bc1753cc15586d09f09ea8771511df258176d597171b9030956641889b1a32f8b20c6628bb92d48d55118d48adeb47287e"},
    {"917b9d6b655a0c66", "be2c973735", "c3d6e8", "9d86cab65e"},
    {"cfc0ce8a6a4a426a13d3eebed25c15b9513e1e5d7f8b16d11185717c473f38b2d6b53bd472c", "1811b", "8a1ac1f95272be611456f71275f7c889c0a41b4ce1098b829020140419cf207bf3c9d27", "10d0f"},
    {"80000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000", "3", "2aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "2"},
    {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffe", "1", "1"},
    {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", "ffff", "10001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001000100010001", "0"},
    {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", "10000", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", "ffff"},
    {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", "1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", "ffff00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"},
    {"80000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000003039", "1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000ffffffff", "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff800000008000", "7fffffff00000000b039"},
    {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", "10000", "ffff"},
};
struct MulCase { const char* a; const char* b; const char* p; };
// p is the product modulo 2^1040, so a full product that is longer appears here with its upper
// part cut off. The short row can be checked by hand: 0x3957 * 0x27e7 is 14679 * 10215 =
// 149945985, or 0x8effe81.
const MulCase kMulCases[] = {
    {"e4123565bb1e38d2650371285b5a27ffe3a834a73716b72415ff80512a7d80b9ee654371ae359a926a20f6ebe24d116cc5215b89a3c3e47b36a330382ecb6dede8", "1c0943fcce670dd883422b20205914a728f8bb5c5ee86c17e2d2069041bd5b896ee22675e71da867df95c3346db8359b2a44200f880c6de2a0966b5b985d9d8775", "18fa3f0cfed38905469504b3cfc72bb0ba12dfd9a6ea9dc13e45a0b44338a7c10b47f06541103a35d3929b285011b81e316fdbf6f1092b3bf0d3f303b9a0f4ccea85c6da8d1c4683497865f423d1b1e5136a5159cb6a27a70d9a6363cee16bc9e283c8f07eec3223ce50d010a759a23cc58b04779f99ba0fa873b412c64220fb1308"},
    {"91896918fe28fa7757e24f02defda6c2c1b1d692fd447bc6a110bf7376816f359d90fb129aba7e297f97392acd1f4c06fd99dafa1d5368c92f21797c7d1deb160faac27edd032787eac9bdd1e24b0d3193f4e40b7e1d6447aed3d049d870c5a270ed06d56e849c6b72891a49d9af284ce65eb29d1b4c9b930fbf377e97df3791c525", "e90a271e46a1e787d7dab418b11a1a22640aaf3a17b02c3504edbd16c393f72baa16290ec1c3d8af45bccec56c8fc8ffa5f16e7ffb07e6b99f6db917a10387c11b475bbcd390856a60e0608d4318ddc02cc03c2150fb1f8d6c9b8610afe47a0ac9f7c9384c5fa819d995fec72e0611ac9de67574d76597be98b00784cad7d2321fcf", "6bfaa915bb0eb6d0f3ab2475991515dd3df0191011f12d7c4c0ec42188bad078fa26f1b550299c3dd1a927000be944b15d39daeafa67679d7fbd83cb501f0fa6966908ede427b713c0d348beef8ee983497458efa909a5051f2ce74e3c2e66b51412ee6c415ef7bb361c0da7ab8cc13456b6f57894c2583165f353ff077c70f7e3eb"},
    {"3f39c0dd1ee1be139e551dc13a992c2c1ad9d6b7693af2c1722c4b2108a3a1537e9e932dfe84399c5ef15ec5da9a3b15d5e5e84352f1548aa03a0dd10a6ee198cfb2239b6d31b263a769506bdd9561eb885c6bf9d8e493b3bb2bd719c33af95d1cc6257f5b235d018139aad6821413aa15aa44c5d93a99c8a1f80335b5", "211efe404df5f283", "6c49f1710d8983af5e7098b63690fc1205f9fb1a79809c6847a2b857b54ffa9c40c719a8661da0efcd3c124352618544d641846d9147b3667667567ccdba33558be6de90bedd1643b33a1dbc2d14792e01cee8d4d81f9899924c769dc35feda50fe915bc283117c283b926681453ace2b270254cd6b4733444f1e7431ccec9a2959f"},
    {"3957", "27e7", "8effe81"},
    {"7670f385f218deda479f50071170b9ec9516ac4c3609fe224f8725c4afa2f784cd523d0ba5c40d99c7c8138d2dda3f42432ee05610220fb864b61f1057a9f3cd3ce8ef8bade83326fa31467bc4c8a6bec45dd96c6d4f9d223cfee67853d3d31e162363ad", "9848917a78feededf5b303a4db9afd48ea40428d1d5a30ef0cba1eaa7618d890729c41b2316", "2d011cfe8b83f1a14fc11666021d1bff1314b1c5e27e63371f14c9bd21f8fe004d9e0de9673d9e569c1276c303c81c63659bfc9b02ed596e6fc3dc1bd9f4aad418669722cc8bf9cdd07707113e34839504eda626020ef033dc8d8355a6f18c7faaa90d656b8b02e36c3ce8101cd85e01531797b3d8e1add7df979b2a615db4ea37de"},
};
struct PowCase { const char* b; const char* e; const char* m; const char* r; };
// r is b^e mod m. Two rows with modulus 3 can be checked by parity, since both bases leave 2,
// which is -1 modulo 3: the even exponent gives 1, and the odd exponent 0x40f (1039) gives 2. The
// table also covers exponents much longer than the modulus and a base longer than it.
const PowCase kPowCases[] = {
    {"5a9bdc6f1124f3f3d446ccd56ffe6b7bce8cae61f8f811c6b8931db02b9674c16c86fc1809309e2afb64c0de547a731b13cc8fc67ddc9b2f4f6efb65c1f6044b", "a31311a3c910e66b7faa2878f24d2e0d7677e6a02dae2273b2e28589d27d56f675852b9d3d082fc3ec05eaf3d830ea3d149e32e7c0c7ff3b97378a537707ae48", "a98eb5864f9571192e5ae2294910ba47f5d038ec5a7bc6e19879cc8d603897d6ca67c7e66f508d796b23574ea34cf502db499c11449dc000433a582d6ae55485", "7a34c7d2329de318cd249f96568d1bcac697bbc71dc81abafff5b1c2855ce139538b179cce66ee7a5984cff7aab02a2ecfdfd60a5e6a6f8a5169ea9d8c0d55a6"},
    {"89b1863d2d43fb3a76f75d2b3ccf71a9cb37c8df4ddd489738d67627b73230dbe66a1d2310e0956fa5d24c3c886507060810fafa0bd707d5acf4ec2e53d8c", "1e961", "8746ed676ebf5b874b0f72ae222e55d6f91564e9da049eded2c45ed8ba0fee09f94849ac6c84381a919859a214725ea2913c341e26880d54694b920914364dd7", "1c587bf3c68612dc36666d7d9f222a7a8d93fe8f08c25f9359b9f87439240fb36b50c8feea9e347740d2975158ccdf1b2a2d1201bda65252e1716d9857a03f7e"},
    {"786ce0ea64736779ed8423201073324550f3f95c63b3c95d95b05b6150a850aa", "c052af409833c3d9f304c7f89a87c36c8b6a2d825a29f8f26f2d1b605e2bbcefd01b241e11be2a2934bdae014a84902c2445ef27cb0f8b7c35c692d568f8d9615a19f0524e1b00d2b70c96437ffcb335044bfa7d46bc9a57f2ed5146f73c66ac73cf5d4535f0996ab83d8097052c53377f55224682100e4ba0eac6f5943e716f", "50a0c2ef6e342bf7c93cf56a50e9e9b7e25fdd9366d87649c86b22faa043a8a21bbbbd0d706a2a7ae27593b57e12df3c6de03e13f5de5559664a0554b8bfa977", "2a2f8ef13984836f1a2eac698a648fc572783d92221ba8d83f06d81490da6fda076552950bc131a72566cc4d4ff151945ace933c6a3fc3585208ffee8ef151f"},
    {"1a03", "50276b0edcd783fd52ed7ee6d1ffc0952e06a46cdb85918f6145d2c194258907d6ca47ffec851efd46eccc385a4b6ebdb102c0bd6d9d2f82024e8fca0c4e37d9d5f1c6185e6a8e65470a50d374e1801292fadfdae6c4574b97666dbc62748539f3b0d2d6862fa3eb0ed30dfead14fdbf22d96e6627e40a6b43ef0ffdf97594a7c4b4", "3", "1"},
    {"2", "40f", "3", "2"},
    {"10001", "10001", "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffdc7", "474827ddff9fe46b29bb7aff9c4750bc8e48988034cd1640bdb9fc7a302bc2c13f61da26d5d35e5b02f2d8e87dc3c6f671a6c07364dbc90d920fe09d3d86326e"},
};

TEST(BigNumber1040, DivModMatchesReferenceQuotientsAndRemainders)
{
    for (const DivCase& c : kDivCases) {
        BigNumber1040 q, r;
        // The assertion ends the test if a division is refused, since q and r would then not hold
        // a result worth comparing. The EXPECT checks below let the loop go on, so one run reports
        // all mismatching rows.
        ASSERT_TRUE(BigNumber1040::DivMod(FromHex(c.a), FromHex(c.m), q, r));
        EXPECT_EQ(ToHex(q), c.q) << c.a << " / " << c.m;
        EXPECT_EQ(ToHex(r), c.r) << c.a << " % " << c.m;
    }
}

// Numbers of random length whose digits favour 0, 1, 0x8000 and 0xFFFF, the values that stress the
// quotient estimate and the borrows.
BigNumber1040 RandomNumber(uint32_t* state)
{
    // A linear congruential step modulo 2^32. Multiplier and increment are both odd, so the lowest
    // bit of the state merely alternates; dropping the low 8 bits keeps such short patterns out of
    // the results, which are 24 bits wide.
    auto next = [state] {
        *state = *state * 1664525u + 1013904223u;
        return *state >> 8;
    };
    BigNumber1040 n;
    n.Clear();
    // Between 1 and 65 digits are filled; those above stay 0 from Clear. Varying the length makes
    // dividends shorter than, equal to and longer than their divisors.
    int digits = 1 + (int)(next() % BigNumber1040::kDigits);
    static const uint16_t kSpecial[] = {0, 1, 0x8000, 0xFFFF, 0x7FFF};
    for (int i = 0; i < digits; ++i) {
        uint32_t r = next();
        // When the two low bits of r are 0, about one time in four, the next bits choose a special
        // value; otherwise bits 4 to 19 become the digit. For example, r = 0x10 gives index 4 and
        // so 0x7FFF, while r = 0x12345 gives 0x1234.
        n.digits[i] = (r & 3) == 0 ? kSpecial[(r >> 2) % 5] : (uint16_t)(r >> 4);
    }
    return n;
}

TEST(BigNumber1040, DivModIdentityHoldsForManyOperands)
{
    // The fixed seed makes a run repeatable: the same 3000 pairs come up in the same order, so a
    // failure can be reproduced. Changing the seed, the generator or the order of the two calls
    // below changes the operands.
    uint32_t state = 1040;
    for (int i = 0; i < 3000; ++i) {
        BigNumber1040 a = RandomNumber(&state);
        BigNumber1040 m = RandomNumber(&state);
        // A one-digit number can draw the special value 0. DivMod returns false for a zero
        // divisor, which would trip the assertion below; that case has its own test.
        if (m.IsZero())
            continue;
        BigNumber1040 q, r;
        ASSERT_TRUE(BigNumber1040::DivMod(a, m, q, r));
        // The identity checked below is not enough alone: q = 0 with r = a would satisfy it as
        // well. Together with r < m it admits exactly one quotient and remainder.
        ASSERT_EQ(BigNumber1040::Compare(r, m), -1) << ToHex(a) << " % " << ToHex(m);
        // q m = a - r exactly (q m never exceeds a, so nothing wraps).
        BigNumber1040 product = q;
        // Multiply and Subtract leave their result in the first argument, so both work on copies;
        // q, a and m stay intact for the comparison and the failure message.
        BigNumber1040::Multiply(product, m);
        BigNumber1040 difference = a;
        BigNumber1040::Subtract(difference, r);
        ASSERT_EQ(ToHex(product), ToHex(difference)) << ToHex(a) << " / " << ToHex(m);
    }
}

// Reaches the same residue by three routes: DivMod, Mod and PowMod. Since 2 is -1 modulo 3 and
// 1039 is odd, 2^1039 leaves -1, that is 2. The dividend has only its highest bit set, so the
// remainder has to be carried down through the whole number.
TEST(BigNumber1040, TwoToThe1039Mod3Is2)
{
    BigNumber1040 three;
    three.SetSmall(3);
    BigNumber1040 q, r;
    BigNumber1040::DivMod(Power2(1039), three, q, r);
    EXPECT_EQ(ToHex(r), "2");
    BigNumber1040 a = Power2(1039);
    BigNumber1040::Mod(a, three);
    EXPECT_EQ(ToHex(a), "2");

    BigNumber1040 base, exponent;
    base.SetSmall(2);
    exponent.SetSmall(1039);
    // Here 1039 is an exponent held in a number, not a bit index as in Power2. PowMod replaces
    // base with the result.
    BigNumber1040::PowMod(base, exponent, three);
    EXPECT_EQ(ToHex(base), "2");
}

// m is a with one more hex 0, so m = 16 * a and the quotient is 0. Both occupy seven 16-bit
// digits, so counting digits cannot tell which is smaller; the values themselves must be compared.
TEST(BigNumber1040, ModOfSmallerNumberLeavesItUnchanged)
{
    BigNumber1040 a = FromHex("123456789abcdef0123456789");
    BigNumber1040 m = FromHex("123456789abcdef01234567890");
    BigNumber1040::Mod(a, m);
    EXPECT_EQ(ToHex(a), "123456789abcdef0123456789");
}

// Fixes what callers get for a zero divisor: a false return, a quotient of 0 and the dividend as
// the remainder. The outputs are set even on failure, and a = q * m + r still holds, as 0x1234 = 0
// * 0 + 0x1234.
TEST(BigNumber1040, DivModByZeroFailsWithoutDividing)
{
    BigNumber1040 zero, q, r;
    zero.Clear();
    EXPECT_FALSE(BigNumber1040::DivMod(FromHex("1234"), zero, q, r));
    EXPECT_EQ(ToHex(q), "0");
    EXPECT_EQ(ToHex(r), "1234");
}

TEST(BigNumber1040, MultiplyKeepsTheLow1040Bits)
{
    for (const MulCase& c : kMulCases) {
        BigNumber1040 a = FromHex(c.a);
        // The product replaces a, so a is rebuilt from the text for each row, and the failure
        // message prints the table's strings instead of a.
        BigNumber1040::Multiply(a, FromHex(c.b));
        EXPECT_EQ(ToHex(a), c.p) << c.a << " * " << c.b;
    }
    // Squaring in place (a and b the same number).
    BigNumber1040 a = FromHex(kMulCases[0].a);
    // Both arguments are the same object, so digits of the factor must not be lost while the
    // product is being formed. The reference value below comes from the same multiplication with a
    // separate copy as the second factor.
    BigNumber1040::Multiply(a, a);
    BigNumber1040 expected = FromHex(kMulCases[0].a);
    BigNumber1040 copy = expected;
    BigNumber1040::Multiply(expected, copy);
    EXPECT_EQ(ToHex(a), ToHex(expected));
    // 2^1039 * 2 wraps to 0.
    BigNumber1040 top = Power2(1039);
    BigNumber1040 two;
    two.SetSmall(2);
    BigNumber1040::Multiply(top, two);
    EXPECT_TRUE(top.IsZero());
}

// The three calls work in place on the same number, so each depends on the result before it.
// Multiplying by 1 must leave the value alone for the carry check that follows.
TEST(BigNumber1040, MultiplyDigitByZeroOneAndCarry)
{
    BigNumber1040 a = FromHex("ffffffffffffffff");
    BigNumber1040::MultiplyDigit(a, 1);
    EXPECT_EQ(ToHex(a), "ffffffffffffffff");
    BigNumber1040::MultiplyDigit(a, 0xFFFF);
    // (2^64 - 1) * 0xFFFF equals 0xFFFF * 2^64 - 0xFFFF. The lowest digit becomes 0001, the next
    // three ffff, and the carry fffe opens a fifth digit beyond the four that were in use.
    EXPECT_EQ(ToHex(a), "fffeffffffffffff0001");
    BigNumber1040::MultiplyDigit(a, 0);
    EXPECT_TRUE(a.IsZero());
}

TEST(BigNumber1040, CompareAndSubtractWithBorrowThroughAllDigits)
{
    BigNumber1040 big = Power2(1039);
    BigNumber1040 one;
    one.SetSmall(1);
    // The lowest digit is 0 in big and 1 in one, while the top digits order the other way, so the
    // comparison has to be decided from the most significant end. The results are exactly 1, -1
    // and 0, not just a sign.
    EXPECT_EQ(BigNumber1040::Compare(big, one), 1);
    EXPECT_EQ(BigNumber1040::Compare(one, big), -1);
    EXPECT_EQ(BigNumber1040::Compare(big, big), 0);
    // Must come after the comparisons, since it overwrites big. Digits 0 to 63 are 0, so the
    // borrow started at the bottom passes through them all and turns the top digit 0x8000 into
    // 0x7fff.
    BigNumber1040::Subtract(big, one);
    // 2^1039 - 1 has 260 hex digits: a leading 7 for the three bits left at the top, then 259
    // times f.
    std::string expected(260, 'f');
    expected[0] = '7';
    EXPECT_EQ(ToHex(big), expected);
}

TEST(BigNumber1040, ShiftDownDigits)
{
    BigNumber1040 a = FromHex("11112222333344445555");
    // The count is in 16-bit digits, not bits: shifting by 2 discards 4444 and 5555.
    BigNumber1040::ShiftDownDigits(a, 2);
    EXPECT_EQ(ToHex(a), "111122223333");
    BigNumber1040 top = Power2(1039);
    // 64 is the largest shift that leaves anything: the top digit 0x8000 moves to digits[0].
    BigNumber1040::ShiftDownDigits(top, 64);
    EXPECT_EQ(ToHex(top), "8000");
    top = Power2(1039);
    // A shift by the full digit count is allowed and gives 0. The value had to be rebuilt first
    // because the previous shift changed it in place.
    BigNumber1040::ShiftDownDigits(top, 65);
    EXPECT_TRUE(top.IsZero());
}

TEST(BigNumber1040, DivideDigitIntoSeparateNumberAndInPlace)
{
    BigNumber1040 a = FromHex("123456789abcdef0123456789abcdef");
    BigNumber1040 q;
    // Dividing by 0x1000 is a shift by three hex digits, so the remainder is the last three, def,
    // and the quotient is the rest. This form writes to q and must leave a unchanged, which the
    // third check confirms and the in-place division after it relies on.
    EXPECT_EQ(BigNumber1040::DivideDigit(a, 0x1000, q), 0xdef);
    EXPECT_EQ(ToHex(q), "123456789abcdef0123456789abc");
    EXPECT_EQ(ToHex(a), "123456789abcdef0123456789abcdef");
    EXPECT_EQ(BigNumber1040::DivideDigit(a, 7), 4); // in place: a becomes the quotient
    // Multiplying the quotient back gives the original less the remainder: the number ended in
    // def, and def - 4 is deb. This checks the quotient without a second reference value.
    BigNumber1040::MultiplyDigit(a, 7);
    EXPECT_EQ(ToHex(a), "123456789abcdef0123456789abcdeb");
}

TEST(BigNumber1040, PowModMatchesReference)
{
    for (const PowCase& c : kPowCases) {
        BigNumber1040 base = FromHex(c.b);
        // PowMod overwrites the base with the result, so a fresh base is built per row. With a
        // 512-bit modulus, the product of two residues has at most 1024 bits and fits the 1040
        // bits that Multiply keeps.
        BigNumber1040::PowMod(base, FromHex(c.e), FromHex(c.m));
        EXPECT_EQ(ToHex(base), c.r) << c.b << " ^ " << c.e << " mod " << c.m;
    }
}

TEST(BigNumber1040, PowModExponentZeroGivesOneAndOneGivesBaseModM)
{
    BigNumber1040 m = FromHex("fffffffffffffffffffffffffffffffffffffffffff1");
    BigNumber1040 zero;
    zero.Clear();
    BigNumber1040 base = FromHex("123456789");
    // An exponent of 0 gives 1 whatever this base is, and the result again lands in base.
    BigNumber1040::PowMod(base, zero, m);
    EXPECT_EQ(ToHex(base), "1");

    BigNumber1040 one;
    one.SetSmall(1);
    // 2^1000 is far larger than m, so an exponent of 1 must not simply hand the base back: it has
    // to be reduced. Mod supplies the expected residue from a copy, taken before PowMod overwrites
    // big.
    BigNumber1040 big = Power2(1000);
    BigNumber1040 expected = big;
    BigNumber1040::Mod(expected, m);
    BigNumber1040::PowMod(big, one, m);
    EXPECT_EQ(ToHex(big), ToHex(expected));
    EXPECT_EQ(BigNumber1040::Compare(big, m), -1);
}

TEST(BigNumber1040, BytesAreLittleEndianAndBoundedTo130)
{
    // Ten bytes more than the 130 a number holds, so the surplus can be seen to be ignored on
    // reading and zeroed on writing. The values 1 to 140 are distinct, which makes a misplaced
    // byte show up.
    uint8_t bytes[140];
    for (int i = 0; i < 140; ++i)
        bytes[i] = (uint8_t)(i + 1);
    BigNumber1040 n;
    // Fills the digits with nonzero data first, so the short read proves that FromBytes also
    // clears the digits it has no bytes for. Bytes 01 02 03 must then give 0x030201, printed
    // without its leading zero.
    std::memset(n.digits, 0xAB, sizeof n.digits);
    BigNumber1040::FromBytes(n, bytes, 3);
    EXPECT_EQ(ToHex(n), "30201");
    BigNumber1040::FromBytes(n, bytes, 140);
    EXPECT_EQ(n.digits[0], 0x0201);
    // The top digit takes bytes[128] = 129 as its low half and bytes[129] = 130 as its high half,
    // giving 0x8281. Bytes from index 130 on have no place in the number.
    EXPECT_EQ(n.digits[64], (uint16_t)(130 << 8 | 129));
    uint8_t back[140];
    // back is left uninitialized, so the zeros checked at 130 and 139, the two ends of the
    // surplus, have to be written by ToBytes.
    BigNumber1040::ToBytes(n, back, 140);
    EXPECT_EQ(std::memcmp(back, bytes, 130), 0);
    EXPECT_EQ(back[130], 0);
    EXPECT_EQ(back[139], 0);
}

} // namespace
